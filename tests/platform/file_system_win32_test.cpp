// The Win32 file operations where Windows itself would do something else
// than the conversion needs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_folder.h"
#include "conversion/conversion.h"
#include "store/file_system.h"
#include "text/codepage.h"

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

// Windows takes a slash for a backslash: a folder written with slashes is
// locked and emptied of its old memos as the same folder with backslashes.
TEST_F(Win32FileSystemTest, AFolderWrittenWithSlashesIsTheSameFolder) {
  Touch("old.txt");
  std::u16string slashed = Folder();
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  FileSystem& fileSystem = SystemFileSystem();
  const RunLockResult lock = fileSystem.LockRuns(slashed);
  EXPECT_EQ(lock.state, RunLockResult::State::kHeld);
  EXPECT_EQ(fileSystem.DeleteTxtFiles(slashed), 0);
  EXPECT_EQ(Names(), (std::set<std::u16string>{u"~boxferry.lock"}));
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

// The Unix side of a test folder under Wine, where a shell makes what a
// Windows program cannot (Wine 8's CreateSymbolicLinkW makes nothing): links,
// FIFOs, immutable folders. Available() is false on Windows itself.
class UnixSide {
 public:
  explicit UnixSide(const fs::path& folder) : folder_(folder) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    using UnixName = char*(CDECL*)(LPCWSTR);
    using DosName = WCHAR*(CDECL*)(LPCSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
    if (!unixName || !dosName) return;
    if (char* name = unixName(folder.c_str())) {
      unix_ = name;
      HeapFree(GetProcessHeap(), 0, name);
    }
    if (WCHAR* name = dosName("/bin/sh")) {
      shell_ = name;
      HeapFree(GetProcessHeap(), 0, name);
    }
  }

  bool Available() const { return !unix_.empty() && !shell_.empty(); }

  // Runs script with the folder as its working folder; its exit status, or
  // -1 when it could not run. Wine gives no handle of a Unix process, so its
  // end is seen by the status file it leaves.
  int Run(const std::string& script) const {
    const fs::path status = folder_ / ".status";
    // The command line is split by the rules of Windows: a quote inside the
    // script's argument is escaped with a backslash.
    std::string quoted;
    for (const char c : script) {
      if (c == '"') quoted += '\\';
      quoted += c;
    }
    std::wstring command = L"\"" + shell_ + L"\" -c \"cd '" + fs::path(unix_).wstring() +
                           L"' && (" + fs::path(quoted).wstring() +
                           L"); echo $? > .status.tmp; mv .status.tmp .status\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      return -1;
    }
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    for (int wait = 0; wait < 500 && !fs::exists(status); ++wait) Sleep(20);
    const std::string read = testing::ReadBytes(status);
    fs::remove(status);
    return read.empty() ? -1 : std::stoi(read);
  }

 private:
  fs::path folder_;
  std::string unix_;
  std::wstring shell_;
};

// What a name in a slot's folder can be, its targets in the folder "outside"
// beside it; made by the shell, as sh commands on the name $n, run in the
// test folder.
const struct Kind {
  const char* what;
  const char* make;
} kFile{"file", "printf 'old memo' > \"$n\""},
    kLinkToFile{"link", "ln -s \"$PWD/outside/target.txt\" \"$n\""},
    kHardLink{"hard link", "ln \"$PWD/outside/hard.txt\" \"$n\""},
    kDanglingLink{"dangling link", "ln -s \"$PWD/outside/missing.txt\" \"$n\""},
    kLinkToNull{"link to /dev/null", "ln -s /dev/null \"$n\""},
    kLinkToFifo{"link to a FIFO", "ln -s \"$PWD/outside/fifo\" \"$n\""},
    kFifo{"FIFO", "mkfifo \"$n\""},
    kLinkToFolder{"link to a folder", "ln -s \"$PWD/outside/folder\" \"$n\""},
    kFolder{"folder", "mkdir \"$n\""};

constexpr const char* kOutsideContent = "outside";

class WineLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!unix_.Available()) GTEST_SKIP() << "Unix links need Wine's host";
    ASSERT_EQ(unix_.Run("mkdir -p outside/folder slot && printf outside > outside/target.txt && "
                        "printf outside > outside/hard.txt && mkfifo outside/fifo"),
              0);
  }

  // Emptied from the Unix side: the test folder's own clean-up would set
  // modes through the links (on /dev/null among them) and open the FIFOs.
  void TearDown() override {
    if (unix_.Available()) {
      unix_.Run(
          "chattr -i slot 2>/dev/null; chmod -R u+w . && rm -rf ./outside ./slot* ./becky "
          "./infocarry");
    }
  }

  void Plant(const Kind& kind, const std::string& name) const {
    ASSERT_EQ(unix_.Run("n='" + name + "'; " + kind.make), 0) << kind.what;
  }
  // True when the Unix side of the slot's name is a regular file of one link.
  bool IsLoneFile(const std::string& name) const {
    return unix_.Run("n='" + name +
                     "'; [ -f \"$n\" ] && [ ! -L \"$n\" ] && [ \"$(stat -c %h \"$n\")\" = 1 ]") ==
           0;
  }
  bool Exists(const std::string& name) const {
    return unix_.Run("n='" + name + "'; [ -e \"$n\" ] || [ -L \"$n\" ]") == 0;
  }

  void ExpectUntouched() const {
    EXPECT_EQ(testing::ReadBytes(root_ / "outside" / "target.txt"), kOutsideContent);
    EXPECT_EQ(testing::ReadBytes(root_ / "outside" / "hard.txt"), kOutsideContent);
    EXPECT_EQ(unix_.Run("[ ! -e outside/missing.txt ] && [ -p outside/fifo ] && "
                        "[ -z \"$(ls -A outside/folder)\" ] && [ -c /dev/null ]"),
              0);
  }

  testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
  const UnixSide unix_{root_};
};

// The deletion of old memos takes files and links themselves, never a link's
// target. Wine cannot remove a link to a FIFO or a device (it is counted as
// kept), and does not list a dangling link, which therefore stays.
TEST_F(WineLinkTest, DeletionTakesFilesAndLinksOnly) {
  const struct {
    const Kind& kind;
    const char* name;
    bool stays;
  } cases[] = {
      {kFile, "file.txt", false},      {kLinkToFile, "link.txt", false},
      {kHardLink, "hard.txt", false},  {kDanglingLink, "dangling.txt", true},
      {kLinkToNull, "null.txt", true}, {kLinkToFifo, "fifolink.txt", true},
      {kFifo, "fifo.txt", true},       {kLinkToFolder, "folderlink.txt", true},
      {kFolder, "folder.txt", true},
  };
  for (const auto& c : cases) Plant(c.kind, std::string("slot/") + c.name);
  EXPECT_EQ(SystemFileSystem().DeleteTxtFiles((root_ / "slot").u16string() + u"\\"), 2);
  for (const auto& c : cases) {
    EXPECT_EQ(Exists(std::string("slot/") + c.name), c.stays) << c.kind.what;
  }
  ExpectUntouched();
}

// A memo is a new regular file of the slot's folder whatever its name was
// before; a name that stays (a FIFO, a folder, a link Wine cannot replace)
// refuses the memo: a folder at once, so that it can go under its number-only
// name, the others when the close would give the name; nothing is left of it.
TEST_F(WineLinkTest, MemoIsAlwaysANewFileInTheFolder) {
  const struct {
    const Kind& kind;
    bool created;
  } cases[] = {
      {kFile, true},         {kLinkToFile, true},    {kHardLink, true},
      {kDanglingLink, true}, {kLinkToNull, false},   {kLinkToFifo, false},
      {kFifo, false},        {kLinkToFolder, false}, {kFolder, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.what);
    const std::string slot = "slot" + std::to_string(++index);
    ASSERT_EQ(unix_.Run("mkdir " + slot), 0);
    Plant(c.kind, slot + "/memo.txt");
    auto writer = SystemFileSystem().CreateForWriting((root_ / slot).u16string() + u"\\memo.txt");
    if (!c.created) {
      if (writer) {
        EXPECT_TRUE(writer->Write("new memo"));
        EXPECT_FALSE(writer->Close());
      }
      EXPECT_TRUE(Exists(slot + "/memo.txt"));
      EXPECT_EQ(unix_.Run("[ $(ls -A " + slot + " | wc -l) = 1 ]"), 0) << "a file is left";
      continue;
    }
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->Write("new memo"));
    EXPECT_TRUE(writer->Close());
    EXPECT_TRUE(IsLoneFile(slot + "/memo.txt"));
    EXPECT_EQ(testing::ReadBytes(root_ / slot / "memo.txt"), "new memo");
  }
  ExpectUntouched();
}

// After the deletion of old memos a memo's name meets what stays, and the
// memos written since, regardless of case, as Windows names files: a folder
// refuses it at once, a FIFO or a link Wine cannot replace at the close, and
// an earlier memo is replaced, its spelling kept. (Under Wine these names are
// looked up exactly as spelled, the case matched by the file system.)
TEST_F(WineLinkTest, MemoNameMeetsWhatStaysRegardlessOfCase) {
  const struct {
    const Kind* kind;  // planted as "Memo.txt"; nullptr: an earlier memo
    bool refusedAtOnce;
    bool named;
  } cases[] = {
      {&kFolder, true, false},      {&kLinkToFolder, true, false}, {&kFifo, false, false},
      {&kLinkToFifo, false, false}, {&kLinkToNull, false, false},  {nullptr, false, true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind ? c.kind->what : "earlier memo");
    const std::string slot = "slot" + std::to_string(++index);
    ASSERT_EQ(unix_.Run("mkdir " + slot), 0);
    if (c.kind) Plant(*c.kind, slot + "/Memo.txt");
    const std::u16string folder = (root_ / slot).u16string() + u"\\";
    SystemFileSystem().DeleteTxtFiles(folder);
    if (!c.kind) {
      auto earlier = SystemFileSystem().CreateForWriting(folder + u"Memo.txt");
      ASSERT_NE(earlier, nullptr);
      EXPECT_TRUE(earlier->Write("old memo"));
      EXPECT_TRUE(earlier->Close());
    }
    auto writer = SystemFileSystem().CreateForWriting(folder + u"MEMO.TXT");
    EXPECT_EQ(writer == nullptr, c.refusedAtOnce);
    if (writer) {
      EXPECT_TRUE(writer->Write("new memo"));
      EXPECT_EQ(writer->Close(), c.named);
    }
    EXPECT_EQ(unix_.Run("[ \"$(ls -A " + slot + ")\" = Memo.txt ]"), 0) << "one entry, as spelt";
    if (c.named) {
      EXPECT_EQ(testing::ReadBytes(root_ / slot / "Memo.txt"), "new memo");
    }
  }
  ExpectUntouched();
}

// A folder and a Unix link to it are one folder to the run, another folder
// is not; so a slot whose folder is an earlier slot's touches nothing.
TEST_F(WineLinkTest, AFolderAndALinkToItAreOneFolder) {
  ASSERT_EQ(unix_.Run("mkdir -p becky/User0 becky/User1 infocarry/Becky1 && "
                      "ln -s \"$PWD/infocarry/Becky1\" infocarry/Becky2 && "
                      "printf 'Subject: a\\r\\n\\r\\na\\r\\n.\\r\\n' > becky/User0/InBox.mbx && "
                      "cp becky/User0/InBox.mbx becky/User1/InBox.mbx"),
            0);
  FileSystem& fileSystem = SystemFileSystem();
  const std::u16string home = root_.u16string() + u"\\infocarry\\";
  const auto one = fileSystem.IdentifyFolder(home + u"Becky1\\");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(fileSystem.IdentifyFolder(home + u"Becky2\\"), one);
  EXPECT_NE(fileSystem.IdentifyFolder(root_.u16string() + u"\\outside\\folder\\"), one);
  EXPECT_FALSE(fileSystem.IdentifyFolder(home + u"Becky3\\").has_value());

  CurrentSettings settings;
  settings.appPath = {root_.u16string() + u"\\becky\\", home};
  const ConversionContext context{settings, SystemCodePage(), fileSystem};
  const auto reports = RunConversion(context, {});
  EXPECT_EQ(reports[0].memosWritten, 1);
  EXPECT_EQ(reports[1].sameFolderAs, 1);
  EXPECT_EQ(reports[1].memosWritten, 0);
  EXPECT_EQ(unix_.Run("[ \"$(ls infocarry/Becky1 | wc -l)\" = 1 ] && [ -L infocarry/Becky2 ]"), 0);
}

// A mailbox replaced or truncated from the Unix side while it is read (as a
// mail client compacts it) reads as not read to its end; one left alone
// reads to its end.
TEST_F(WineLinkTest, AMailboxChangedWhileReadFailsAtItsEnd) {
  for (const char* change :
       {"", "printf new > new.mbx && mv new.mbx InBox.mbx", "truncate -s 100000 InBox.mbx"}) {
    ASSERT_EQ(unix_.Run("head -c 300000 /dev/zero > InBox.mbx"), 0);
    auto reader = SystemFileSystem().OpenForReading(root_.u16string() + u"\\InBox.mbx");
    ASSERT_NE(reader, nullptr);
    std::string buffer(65536, '\0');
    ASSERT_EQ(reader->Read(buffer.data(), buffer.size()), buffer.size());
    ASSERT_EQ(unix_.Run(std::string(*change ? change : "true")), 0);
    std::optional<size_t> read;
    uint64_t total = buffer.size();
    while ((read = reader->Read(buffer.data(), buffer.size())) && *read > 0) total += *read;
    EXPECT_EQ(read.has_value(), *change == '\0') << change << ", " << total;
    reader.reset();
    unix_.Run("rm -f InBox.mbx");
  }
}

// An old memo that cannot be deleted is never written through: not when it
// is a link, not when it is a hard link to a file elsewhere. The folder is
// made immutable, which binds the superuser too; without chattr, or on a file
// system without the attribute, the test is skipped.
TEST_F(WineLinkTest, MemoThatCannotBeRemovedIsNotWrittenThrough) {
  Plant(kLinkToFile, "slot/link.txt");
  Plant(kHardLink, "slot/hard.txt");
  const char* lock = "if [ \"$(id -u)\" = 0 ]; then chattr +i slot; else chmod 555 slot; fi";
  if (unix_.Run(std::string(lock) + " && ! touch slot/probe 2>/dev/null") != 0) {
    unix_.Run("chattr -i slot; chmod 755 slot; rm -f slot/probe");
    GTEST_SKIP() << "the folder cannot be made unwritable here (chattr +i)";
  }
  const std::u16string folder = (root_ / "slot").u16string() + u"\\";
  EXPECT_EQ(SystemFileSystem().DeleteTxtFiles(folder), 2);
  for (const char16_t* name : {u"link.txt", u"hard.txt"}) {
    auto writer = SystemFileSystem().CreateForWriting(folder + name);
    EXPECT_EQ(writer, nullptr);
    if (writer) {
      writer->Write("new memo");
      writer->Close();
    }
  }
  EXPECT_EQ(unix_.Run("if [ \"$(id -u)\" = 0 ]; then chattr -i slot; fi; chmod 755 slot"), 0);
  ExpectUntouched();
}

// Only the memo's own name is refused for a control character; the folder
// part, set by the user, is used as it stands.
TEST_F(Win32FileSystemTest, ControlCharactersAreRefusedInTheFileNameOnly) {
  FileSystem& fileSystem = SystemFileSystem();
  if (!fileSystem.CreateFolder(Folder() + u"tab\there")) {
    GTEST_SKIP() << "this system refuses a tab in a folder name";
  }
  const struct {
    std::u16string folder;
    std::u16string name;
    bool created;
  } cases[] = {
      {u"tab\there", u"memo.txt", true},
      {u"", u"tab\there.txt", false},
      {u"", u"start\x01.txt", false},
      {u"tab\there", u"memo\x1f.txt", false},
  };
  for (const auto& c : cases) {
    const std::u16string folder = c.folder.empty() ? Folder() : Folder() + c.folder + u"\\";
    auto writer = fileSystem.CreateForWriting(folder + c.name);
    EXPECT_EQ(writer != nullptr, c.created) << fs::path(folder + c.name);
    if (writer) {
      EXPECT_TRUE(writer->Close());
    }
    EXPECT_EQ(fs::exists(fs::path(folder + c.name)), c.created) << fs::path(folder + c.name);
  }
}

// Removes the folders of a long path, deepest first, through the "\\?\"
// form, which std::filesystem of this runtime does not use.
class LongFolders {
 public:
  ~LongFolders() {
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      const std::wstring extended = L"\\\\?\\" + *folder;
      WIN32_FIND_DATAW found{};
      HANDLE search = FindFirstFileW((extended + L"*").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        do {
          if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileW((extended + found.cFileName).c_str());
          }
        } while (FindNextFileW(search, &found));
        FindClose(search);
      }
      RemoveDirectoryW(extended.c_str());
    }
  }
  void Add(const std::u16string& folder) {
    folders_.emplace_back(reinterpret_cast<const wchar_t*>(folder.c_str()));
  }

 private:
  std::vector<std::wstring> folders_;
};

// A memo path of 300 characters: created folder by folder, emptied of old
// memos, written, read back and removed. (Wine 8 takes such paths in either
// form; Windows only in the "\\?\" form or with long paths enabled.)
TEST_F(Win32FileSystemTest, HandlesPathsLongerThanMaxPath) {
  FileSystem& fileSystem = SystemFileSystem();
  LongFolders cleanup;
  std::u16string folder = Folder();
  while (folder.size() < 300 - 40) {
    folder += std::u16string(std::min<size_t>(60, 300 - 40 - folder.size()), u'f') + u"\\";
    ASSERT_TRUE(fileSystem.CreateFolder(folder)) << folder.size();
    cleanup.Add(folder);
  }
  const std::u16string memo = folder + std::u16string(300 - folder.size() - 4, u'm') + u".txt";
  ASSERT_EQ(memo.size(), 300u);
  for (const char* content : {"old memo", "new memo"}) {
    auto writer = fileSystem.CreateForWriting(memo);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->Write(content));
    EXPECT_TRUE(writer->Close());
  }
  auto reader = fileSystem.OpenForReading(memo);
  ASSERT_NE(reader, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), 8u);
  EXPECT_EQ(std::string(buffer), "new memo");
  reader.reset();
  // A memo given up leaves the old one as it was.
  auto abandoned = fileSystem.CreateForWriting(memo);
  ASSERT_NE(abandoned, nullptr);
  EXPECT_TRUE(abandoned->Write("cut"));
  abandoned.reset();
  reader = fileSystem.OpenForReading(memo);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), 8u);
  reader.reset();
  EXPECT_EQ(fileSystem.DeleteTxtFiles(folder), 0);
  EXPECT_EQ(fileSystem.OpenForReading(memo), nullptr);
}

}  // namespace
}  // namespace boxferry
