// Memo files of the real file system of either platform: a memo is seen only
// whole, under its own name, and what a run leaves of one it did not finish
// goes with the next run's deletion.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "store/file_system.h"
#include "store/txt_name.h"
#include "test_folder.h"

namespace boxferry {
namespace {

namespace fs = std::filesystem;

class MemoFileTest : public ::testing::Test {
 protected:
  std::u16string Folder() const { return root_.u16string() + u"\\"; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The one name of the folder besides those given.
  std::string OtherName(const std::set<std::string>& known) const {
    std::string other;
    for (const std::string& name : Names()) {
      if (!known.contains(name)) {
        EXPECT_TRUE(other.empty()) << "two more names: " << other << ", " << name;
        other = name;
      }
    }
    return other;
  }

  testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
};

// Until its close a memo has no name that infoCarry Manager reads: it is
// unnamed (natively, where the host allows) or a temporary file of our own
// pattern, which does not end in ".txt". The close replaces the old memo of
// its name with it.
TEST_F(MemoFileTest, IsSeenOnlyWholeUnderItsName) {
  testing::WriteBytes(root_ / "memo.txt", "old memo");
  auto writer = SystemFileSystem().CreateForWriting(Folder() + u"memo.txt");
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write(std::string(100000, 'x')));
  const std::string temporary = OtherName({"memo.txt"});
  if (!temporary.empty()) {
    EXPECT_TRUE(IsTemporaryName(std::string_view(temporary))) << temporary;
    EXPECT_FALSE(EndsWithTxt(std::string_view(temporary))) << temporary;
  }
  EXPECT_EQ(testing::ReadBytes(root_ / "memo.txt"), "old memo");
  EXPECT_TRUE(writer->Close());
  EXPECT_EQ(Names(), (std::set<std::string>{"memo.txt"}));
  EXPECT_EQ(testing::ReadBytes(root_ / "memo.txt"), std::string(100000, 'x'));
}

// A memo given up (its writer goes without a close) leaves the old memo and
// nothing else.
TEST_F(MemoFileTest, GivenUpLeavesNothing) {
  testing::WriteBytes(root_ / "memo.txt", "old memo");
  auto writer = SystemFileSystem().CreateForWriting(Folder() + u"memo.txt");
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write("cut"));
  writer.reset();
  EXPECT_EQ(Names(), (std::set<std::string>{"memo.txt"}));
  EXPECT_EQ(testing::ReadBytes(root_ / "memo.txt"), "old memo");
}

// The deletion takes what a run that was ended left, and only names of that
// exact pattern; every memo goes however many the folder holds, as they are
// deleted while the folder is listed.
TEST_F(MemoFileTest, DeletionTakesLeftTemporariesAndEveryMemo) {
  const std::set<std::string> others = {"~boxferry-1.tmp",  "~boxferry-1-2.tmp.bak",
                                        "boxferry-1-2.tmp", "~boxferry-a-2.tmp",
                                        "~boxferry--2.tmp", "~boxferry-1-.tmp"};
  for (const std::string& name : others) testing::WriteBytes(root_ / name, "other");
  testing::WriteBytes(root_ / "~boxferry-12-345.tmp", "left by a run");
  for (int i = 0; i < 1000; ++i) testing::WriteBytes(root_ / (std::to_string(i) + ".txt"), "");
  EXPECT_EQ(SystemFileSystem().DeleteTxtFiles(Folder()), 0);
  EXPECT_EQ(Names(), others);
}

// An absent folder holds no old memos; the name of nothing is missing.
TEST_F(MemoFileTest, AbsentIsToldFromPresent) {
  EXPECT_EQ(SystemFileSystem().DeleteTxtFiles(Folder() + u"absent\\"), 0);
  testing::WriteBytes(root_ / "file", "");
  EXPECT_FALSE(SystemFileSystem().IsMissing(Folder() + u"file"));
  EXPECT_FALSE(SystemFileSystem().IsMissing(Folder()));
  EXPECT_TRUE(SystemFileSystem().IsMissing(Folder() + u"absent"));
  EXPECT_TRUE(SystemFileSystem().IsMissing(Folder() + u"absent\\InBox.mbx"));
}

// One run at a time: a second lock of the folder is refused, in one process
// as between processes, until the first goes. A folder that is not there
// needs no lock, and gets no file. (The lock file that is no file, and the
// lock that cannot be had, are the command line's cases.)
TEST_F(MemoFileTest, RunsIntoAFolderExcludeOneAnother) {
  using State = RunLockResult::State;
  FileSystem& fileSystem = SystemFileSystem();
  RunLockResult first = fileSystem.LockRuns(Folder());
  ASSERT_EQ(first.state, State::kHeld);
  EXPECT_EQ(fileSystem.LockRuns(Folder()).state, State::kBusy);
  first.lock.reset();
  const RunLockResult again = fileSystem.LockRuns(Folder());
  EXPECT_EQ(again.state, State::kHeld);
  EXPECT_EQ(Names(), (std::set<std::string>{"~boxferry.lock"}));
  EXPECT_EQ(fileSystem.LockRuns(Folder() + u"absent\\").state, State::kHeld);
  EXPECT_FALSE(fs::exists(root_ / "absent"));
}

}  // namespace
}  // namespace boxferry
