// The POSIX file operations where the host's own rules differ from those of
// the Windows file system the conversion is written for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "conversion/file_system.h"
#include "saved_variable.h"
#include "test_folder.h"

namespace boxferry {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "slot"); }
  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
};

// Links go as Windows deletes them: a link to a folder stays, any other goes,
// and only the link, never what it names.
TEST_F(PosixFileSystemTest, DeletesLinksButNotWhatTheyName) {
  const fs::path slot = root_ / "slot";
  std::ofstream(root_ / "target.txt") << "target";
  fs::create_directories(root_ / "folder.txt");
  fs::create_symlink(root_ / "target.txt", slot / "file.txt");
  fs::create_symlink(root_ / "folder.txt", slot / "folder.txt");
  fs::create_symlink(root_ / "missing.txt", slot / "dangling.txt");
  SystemFileSystem().DeleteTxtFiles(slot.u16string() + u"\\");
  EXPECT_EQ(Names(slot), (std::set<std::string>{"folder.txt"}));
  EXPECT_EQ(Names(root_), (std::set<std::string>{"folder.txt", "slot", "target.txt"}));

  // So a memo of a dangling link's name is written in the slot's folder.
  auto writer = SystemFileSystem().CreateForWriting(slot.u16string() + u"\\dangling.txt");
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->Close());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(slot / "dangling.txt")));
  EXPECT_FALSE(fs::exists(root_ / "missing.txt"));
}

// A drive letter names a drive of the Wine prefix, through its dosdevices links.
TEST(PosixFileSystem, FindsFilesThroughTheDriveLinksOfTheWinePrefix) {
  testing::TestFolder prefix;
  testing::SavedVariable saved("WINEPREFIX");
  setenv("WINEPREFIX", prefix.path().c_str(), 1);
  fs::create_directories(prefix / "drive_c" / "Mail");
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  testing::WriteBytes(prefix / "drive_c" / "Mail" / "InBox.mbx", "Subject: x\r\n");
  const auto reader = SystemFileSystem().OpenForReading(u"C:\\Mail\\InBox.mbx");
  ASSERT_NE(reader, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), 12u);
}

}  // namespace
}  // namespace boxferry
