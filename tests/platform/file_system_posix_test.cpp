// The POSIX file operations where the host's own rules differ from those of
// the Windows file system the conversion is written for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "store/file_system.h"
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

// A program being ended removes the memo it is writing (if it has a name);
// the writer then leaves the old memo as it was. The end is a child's, a
// copy of this process, since no memo is created after it.
TEST_F(PosixFileSystemTest, AMemoInProgressIsRemovedForTheEnd) {
  const fs::path slot = root_ / "slot";
  testing::WriteBytes(slot / "memo.txt", "old memo");
  auto writer = SystemFileSystem().CreateForWriting(slot.u16string() + u"\\memo.txt");
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write("cut"));
  const pid_t ending = fork();
  if (ending == 0) {
    RemoveMemoInProgress();
    _exit(0);
  }
  ASSERT_GT(ending, 0);
  int status = -1;
  ASSERT_EQ(waitpid(ending, &status, 0), ending);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(slot), (std::set<std::string>{"memo.txt"}));
  writer.reset();
  EXPECT_EQ(Names(slot), (std::set<std::string>{"memo.txt"}));
  EXPECT_EQ(testing::ReadBytes(slot / "memo.txt"), "old memo");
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

// What a name in a slot's folder can be, its targets in a folder beside it.
enum class Kind {
  kFile,
  kLinkToFile,
  kHardLink,
  kDanglingLink,
  kLinkToNull,
  kLinkToFifo,
  kFifo,
  kLinkToFolder,
  kFolder,
};

constexpr const char* kOutsideContent = "outside";

class Planted {
 public:
  explicit Planted(const fs::path& root) : outside_(root / "outside") {
    fs::create_directories(outside_ / "folder");
    testing::WriteBytes(outside_ / "target.txt", kOutsideContent);
    testing::WriteBytes(outside_ / "hard.txt", kOutsideContent);
    EXPECT_EQ(::mkfifo((outside_ / "fifo").c_str(), 0666), 0);
  }

  // The test folder's clean-up sets modes through links; /dev/null keeps its.
  ~Planted() {
    std::error_code ignored;
    for (const fs::path& link : nullLinks_) fs::remove(link, ignored);
  }
  Planted(const Planted&) = delete;
  Planted& operator=(const Planted&) = delete;

  void Plant(Kind kind, const fs::path& name) {
    switch (kind) {
      case Kind::kFile:
        testing::WriteBytes(name, "old memo");
        break;
      case Kind::kLinkToFile:
        fs::create_symlink(outside_ / "target.txt", name);
        break;
      case Kind::kHardLink:
        fs::create_hard_link(outside_ / "hard.txt", name);
        break;
      case Kind::kDanglingLink:
        fs::create_symlink(outside_ / "missing.txt", name);
        break;
      case Kind::kLinkToNull:
        fs::create_symlink("/dev/null", name);
        nullLinks_.push_back(name);
        break;
      case Kind::kLinkToFifo:
        fs::create_symlink(outside_ / "fifo", name);
        break;
      case Kind::kFifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        break;
      case Kind::kLinkToFolder:
        fs::create_directory_symlink(outside_ / "folder", name);
        break;
      case Kind::kFolder:
        fs::create_directory(name);
        break;
    }
  }

  // Nothing outside the slot's folder changed, and nothing was made there.
  void ExpectUntouched() const {
    EXPECT_EQ(testing::ReadBytes(outside_ / "target.txt"), kOutsideContent);
    EXPECT_EQ(testing::ReadBytes(outside_ / "hard.txt"), kOutsideContent);
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside_ / "missing.txt")));
    EXPECT_TRUE(fs::is_fifo(outside_ / "fifo"));
    EXPECT_TRUE(fs::is_empty(outside_ / "folder"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }

 private:
  fs::path outside_;
  std::vector<fs::path> nullLinks_;
};

// Runs call on a thread of its own. Should it wait on the FIFO at fifo, the
// FIFO is opened from both ends, so the test fails instead of hanging; those
// stay open, so that writing to it later raises no SIGPIPE.
template <typename Call>
auto WithoutWaiting(const fs::path& fifo, Call call) {
  auto future = std::async(std::launch::async, call);
  if (future.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "the call waits on " << fifo;
    static_cast<void>(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  }
  return future.get();
}

std::string ReadAll(ByteReader& reader) {
  std::string read;
  char buffer[256];
  while (const size_t n = reader.Read(buffer, sizeof buffer).value_or(0)) read.append(buffer, n);
  return read;
}

// The deletion of old memos takes files and links themselves: a link to a
// device or a FIFO as well, but never its target; FIFOs and folders stay.
TEST_F(PosixFileSystemTest, DeletionTakesFilesAndLinksOnly) {
  const struct {
    Kind kind;
    const char* name;
    bool stays;
  } cases[] = {
      {Kind::kFile, "file.txt", false},       {Kind::kLinkToFile, "link.txt", false},
      {Kind::kHardLink, "hard.txt", false},   {Kind::kDanglingLink, "dangling.txt", false},
      {Kind::kLinkToNull, "null.txt", false}, {Kind::kLinkToFifo, "fifolink.txt", false},
      {Kind::kFifo, "fifo.txt", true},        {Kind::kLinkToFolder, "folderlink.txt", true},
      {Kind::kFolder, "folder.txt", true},
  };
  Planted planted(root_);
  const fs::path slot = root_ / "slot";
  std::set<std::string> staying;
  for (const auto& c : cases) {
    planted.Plant(c.kind, slot / c.name);
    if (c.stays) staying.insert(c.name);
  }
  EXPECT_EQ(SystemFileSystem().DeleteTxtFiles(slot.u16string() + u"\\"), 0);
  EXPECT_EQ(Names(slot), staying);
  planted.ExpectUntouched();
}

// A memo is a new regular file of the slot's folder whatever its name was
// before; a name that is a FIFO or a folder stays and refuses the memo, which
// then goes under its number-only name: at once, or, with the fallback
// given, at the close.
TEST_F(PosixFileSystemTest, MemoIsAlwaysANewFileInTheFolder) {
  const struct {
    Kind kind;
    bool created;
  } cases[] = {
      {Kind::kFile, true},         {Kind::kLinkToFile, true},    {Kind::kHardLink, true},
      {Kind::kDanglingLink, true}, {Kind::kLinkToNull, true},    {Kind::kLinkToFifo, true},
      {Kind::kFifo, false},        {Kind::kLinkToFolder, false}, {Kind::kFolder, false},
  };
  Planted planted(root_);
  int index = 0;
  for (const bool withFallback : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(static_cast<int>(c.kind));
      SCOPED_TRACE(withFallback);
      const fs::path slot = root_ / ("slot" + std::to_string(++index));
      fs::create_directory(slot);
      const fs::path memo = slot / "memo.txt";
      planted.Plant(c.kind, memo);
      const auto type = fs::symlink_status(memo).type();
      const std::u16string folder = slot.u16string() + u"\\";
      auto writer = WithoutWaiting(memo, [&] {
        return withFallback ? SystemFileSystem().CreateForWritingOr(folder + u"memo.txt",
                                                                    folder + u"001.txt")
                            : SystemFileSystem().CreateForWriting(folder + u"memo.txt");
      });
      if (!c.created && !withFallback) {
        EXPECT_EQ(writer, nullptr);
        EXPECT_EQ(fs::symlink_status(memo).type(), type);
        continue;
      }
      ASSERT_NE(writer, nullptr);
      EXPECT_TRUE(writer->Write("new memo"));
      EXPECT_TRUE(writer->Close());
      const fs::path written = c.created ? memo : slot / "001.txt";
      if (!c.created) {
        EXPECT_EQ(fs::symlink_status(memo).type(), type);
      }
      EXPECT_EQ(fs::exists(fs::symlink_status(slot / "001.txt")), !c.created);
      // Read back only from a file: through a FIFO the reading would wait.
      if (!fs::is_regular_file(fs::symlink_status(written))) {
        ADD_FAILURE() << written << " is no regular file";
        continue;
      }
      EXPECT_EQ(fs::hard_link_count(written), 1u);
      EXPECT_EQ(testing::ReadBytes(written), "new memo");
    }
  }
  planted.ExpectUntouched();
}

// A name that the file system cannot hold (longer than a name may be) gives
// the memo its fallback name, as a name held by a folder does.
TEST_F(PosixFileSystemTest, ANameTooLongTakesTheFallback) {
  const std::u16string folder = root_.u16string() + u"\\";
  auto writer = SystemFileSystem().CreateForWritingOr(folder + std::u16string(300, u'x') + u".txt",
                                                      folder + u"001.txt");
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->Write("new memo"));
  EXPECT_TRUE(writer->Close());
  EXPECT_EQ(testing::ReadBytes(root_ / "001.txt"), "new memo");
}

// A folder that refuses new and removed entries: mode 0555 for a user, the
// immutable attribute for the superuser, whom modes do not stop. Skipped()
// says why a test cannot use it when neither binds.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const fs::path& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
      fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int flags = 0;
      if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
        skipped_ = std::string("no file attributes here: ") + std::strerror(errno);
        return;
      }
      flags |= FS_IMMUTABLE_FL;
      if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) {
        skipped_ = std::string("no immutable attribute here: ") + std::strerror(errno);
        return;
      }
    }
    if (std::ofstream(folder_ / "probe")) {
      skipped_ = "the folder stays writable";
      fs::remove(folder_ / "probe");
    }
  }
  ~UnwritableFolder() {
    if (fd_ >= 0) {
      int flags = 0;
      if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd_);
    }
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  const std::string& Skipped() const { return skipped_; }

 private:
  fs::path folder_;
  int fd_ = -1;
  std::string skipped_;
};

// An old memo that cannot be deleted is never written through: not when it
// is a link, not when it is a hard link to a file elsewhere.
TEST_F(PosixFileSystemTest, MemoThatCannotBeRemovedIsNotWrittenThrough) {
  Planted planted(root_);
  const fs::path slot = root_ / "slot";
  planted.Plant(Kind::kLinkToFile, slot / "link.txt");
  planted.Plant(Kind::kHardLink, slot / "hard.txt");
  const UnwritableFolder unwritable(slot);
  if (!unwritable.Skipped().empty()) GTEST_SKIP() << unwritable.Skipped();
  const std::u16string folder = slot.u16string() + u"\\";
  EXPECT_EQ(SystemFileSystem().DeleteTxtFiles(folder), 2);
  for (const char16_t* name : {u"link.txt", u"hard.txt"}) {
    auto writer = SystemFileSystem().CreateForWriting(folder + name);
    EXPECT_EQ(writer, nullptr);
    if (writer) {
      writer->Write("new memo");
      writer->Close();
    }
  }
  planted.ExpectUntouched();
}

// Only a regular file is a mailbox, and opening one never waits.
TEST_F(PosixFileSystemTest, MailboxIsReadOnlyFromARegularFile) {
  const struct {
    Kind kind;
    const char* content;  // nullptr: reads as missing
  } cases[] = {
      {Kind::kFile, "old memo"},          {Kind::kLinkToFile, kOutsideContent},
      {Kind::kHardLink, kOutsideContent}, {Kind::kFifo, nullptr},
      {Kind::kLinkToFifo, nullptr},       {Kind::kLinkToNull, nullptr},
      {Kind::kDanglingLink, nullptr},     {Kind::kFolder, nullptr},
      {Kind::kLinkToFolder, nullptr},
  };
  Planted planted(root_);
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const fs::path mailbox = root_ / "slot" / ("InBox" + std::to_string(++index) + ".mbx");
    planted.Plant(c.kind, mailbox);
    auto reader = WithoutWaiting(
        mailbox, [&] { return SystemFileSystem().OpenForReading(mailbox.u16string()); });
    if (!c.content) {
      EXPECT_EQ(reader, nullptr);
      continue;
    }
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadAll(*reader), c.content);
  }
  planted.ExpectUntouched();
}

// Only the memo's own name is refused for a control character; the folder
// part, set by the user, is used as it stands.
TEST_F(PosixFileSystemTest, ControlCharactersAreRefusedInTheFileNameOnly) {
  const struct {
    std::u16string folder;
    std::u16string name;
    bool created;
  } cases[] = {
      {u"tab\there", u"memo.txt", true},      {u"unit\x1f", u"memo.txt", true},
      {u"plain", u"tab\there.txt", false},    {u"plain", u"start\x01.txt", false},
      {u"tab\there", u"memo\x1f.txt", false},
  };
  for (const auto& c : cases) {
    const fs::path folder = root_ / fs::path(c.folder);
    fs::create_directories(folder);
    const std::u16string path = folder.u16string() + u"\\" + c.name;
    auto writer = SystemFileSystem().CreateForWriting(path);
    EXPECT_EQ(writer != nullptr, c.created) << fs::path(path);
    if (writer) {
      EXPECT_TRUE(writer->Close());
    }
    EXPECT_EQ(fs::exists(folder / fs::path(c.name)), c.created) << fs::path(path);
  }
}

}  // namespace
}  // namespace boxferry
