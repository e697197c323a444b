// Windows paths with a drive letter on a POSIX host: the drives of the Wine
// prefix, as its dosdevices links name them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_path.h"
#include "saved_variable.h"
#include "test_folder.h"

namespace boxferry {
namespace {

using testing::TestFolder;

class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("WINEPREFIX", prefix_.path().c_str(), 1); }
  TestFolder prefix_;

 private:
  testing::SavedVariable saved_{"WINEPREFIX"};
};

TEST_F(HostPathTest, ADriveLetterIsADriveOfTheWinePrefix) {
  const std::string drives = prefix_.path().string() + "/dosdevices/";
  struct Case {
    std::u16string windows;
    std::string host;
  };
  const std::vector<Case> cases = {
      {u"C:\\Users\\me\\Becky\\", drives + "c:/Users/me/Becky/"},
      {u"d:\\", drives + "d:/"},
      {u"Z:", drives + "z:"},
      {u"C:Mail\\", drives + "c:/Mail/"},
      {u"\\Becky1\\", "/Becky1/"},
      {u"User0\\InBox.mbx", "User0/InBox.mbx"},
      {u"/tmp/C:\\x", "/tmp/C:/x"},
      {u"1:\\x", "1:/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPath(c.windows), c.host) << std::string(c.host);
  }
}

}  // namespace
}  // namespace boxferry
