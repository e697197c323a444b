// The Win32 file operations where Windows itself would do something else
// than the conversion needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "test_folder.h"
#include "conversion/file_system.h"

namespace boxferry {
namespace {

namespace fs = std::filesystem;

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::u16string Folder() const { return root_.u16string() + u"\\"; }
  void Touch(const fs::path& name) const { std::ofstream(root_ / name) << "x"; }
  std::set<std::u16string> Names() const {
    std::set<std::u16string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.insert(entry.path().filename().u16string());
    }
    return names;
  }

  testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
};

TEST_F(Win32FileSystemTest, DeletesOnlyNamesThatEndInTxt) {
  // On Windows "*.txt" alone also matches "a.txtold" by its short name
  // A~1.TXT; Wine makes no short names, so there only the rest can fail.
  for (const char* name : {"a.txtold", "b.TxT", "c.txt", "d.txt.bak", "e.tx"}) Touch(name);
  fs::create_directories(root_ / "f.txt");
  SystemFileSystem().DeleteTxtFiles(Folder());
  EXPECT_EQ(Names(), (std::set<std::u16string>{u"a.txtold", u"d.txt.bak", u"e.tx", u"f.txt"}));
}

TEST_F(Win32FileSystemTest, RefusesWhatWouldNameAnotherFile) {
  FileSystem& fileSystem = SystemFileSystem();
  // Cut at the NUL, these would be the folder itself or the file "a".
  EXPECT_EQ(fileSystem.CreateForWriting(Folder() + u"a" + std::u16string(1, u'\0') + u"b.txt"),
            nullptr);
  EXPECT_EQ(fileSystem.CreateForWriting(Folder() + u"tab\there.txt"), nullptr);
  EXPECT_FALSE(fileSystem.CreateFolder(Folder() + u"x" + std::u16string(1, u'\0')));
  EXPECT_TRUE(Names().empty());

  Touch("a");
  EXPECT_EQ(fileSystem.OpenForReading(Folder() + u"a" + std::u16string(1, u'\0') + u"b"), nullptr);
  EXPECT_EQ(fileSystem.OpenForReading(Folder()), nullptr);
  EXPECT_NE(fileSystem.OpenForReading(Folder() + u"a"), nullptr);
}

TEST_F(Win32FileSystemTest, WritesWholeAndReplaces) {
  FileSystem& fileSystem = SystemFileSystem();
  const std::u16string path = Folder() + u"memo.txt";
  const std::string big(200000, 'y');
  for (const std::string& content : {std::string("old content"), big}) {
    auto writer = fileSystem.CreateForWriting(path);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->Write(content.substr(0, 5)));
    EXPECT_TRUE(writer->Write(content.substr(5)));
    EXPECT_TRUE(writer->Close());
    auto reader = fileSystem.OpenForReading(path);
    ASSERT_NE(reader, nullptr);
    std::string read;
    char buffer[4096];
    while (const size_t n = reader->Read(buffer, sizeof buffer).value_or(0)) read.append(buffer, n);
    EXPECT_EQ(read, content);
  }
}

}  // namespace
}  // namespace boxferry
