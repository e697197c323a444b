// Damaged, huge and hostile input on the real file system: the conversion
// and the settings never crash, write only memo files directly into each
// slot's destination folder, and delete nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "home_folders.h"
#include "conversion/conversion.h"
#include "store/file_system.h"
#include "host/current_settings.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

namespace fs = std::filesystem;

using testing::Crlf;
using testing::WithOptions;
using testing::WriteFile;

// The two home folders, with files that no conversion may touch.
class HostileFixture : public testing::HomeFoldersFixture {
 protected:
  // Files beside and below the destination folders, which must survive.
  void PlantBystanders() const {
    WriteFile(folder_ / "infocarry" / "canary.txt", "canary");
    WriteFile(folder_ / "becky" / "User0" / "note.txt", "note");
    WriteFile(Destination(1) / "keep.doc", "keep");
    WriteFile(Destination(1) / "sub" / "deep.txt", "deep");
    WriteFile(Destination(1) / "folder.txt" / "inner.txt", "inner");
    WriteFile(Destination(11) / "eleven.txt", "eleven");
  }

  // Everything under the root but the .txt files directly in the ten
  // destination folders, which are the conversion's to delete and write.
  std::map<fs::path, std::string> Untouchable() const {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      const fs::path& path = entry.path();
      const std::string folder = path.parent_path().filename().string();
      const bool inSlotFolder = path.parent_path().parent_path() == folder_ / "infocarry" &&
                                folder.starts_with("Becky") && folder.size() <= 7 &&
                                folder != "Becky11" && folder != "Becky0";
      if (inSlotFolder && entry.is_regular_file() && path.extension() == ".txt") continue;
      if (entry.is_directory() && path.parent_path() == folder_ / "infocarry") continue;
      files[path] = entry.is_directory() ? "<dir>" : testing::ReadBytes(path);
    }
    return files;
  }

  std::array<SlotReport, 10> RunAll(FileSystem& fileSystem = SystemFileSystem()) const {
    const ConversionContext context{settings_, SystemCodePage(), fileSystem};
    return RunConversion(context, [](std::u16string_view, std::u16string_view) {});
  }
};

// Random bytes, and random lines that look enough like mail to open memos,
// with Date and Subject lines full of separators, colons, dots and bytes of
// every value.
std::string RandomMailbox(std::mt19937& random, size_t size, bool structured) {
  std::string mailbox;
  auto byte = [&] { return static_cast<char>(random() % 256); };
  if (!structured) {
    while (mailbox.size() < size) mailbox += byte();
    return mailbox;
  }
  static const std::vector<std::string> pieces = {
      "Subject: ", "Date: ",   "Date: Fri, 18 Aug 2000 ",
      ".",         "  .  ",    "",
      "   ",       "\\..\\",   "../",
      ":",         "/",        "\x82",
      "\x81\x40",  "\x82\x60", "\r",
      "\n",        "\t",       "*?\"<>|"};
  while (mailbox.size() < size) {
    std::string line;
    for (size_t n = random() % 6; n > 0; --n) {
      if (random() % 3 == 0) {
        line += byte();
      } else {
        line += pieces[random() % pieces.size()];
      }
    }
    mailbox += line + (random() % 4 == 0 ? "\r" : "\r\n");
  }
  return mailbox;
}

TEST_F(HostileFixture, RandomMailboxesStayInTheirFolders) {
  std::mt19937 random(20000818);
  for (const int16_t flag : {int16_t{0}, int16_t{-1}}) {
    UseSettings(WithOptions(flag));
    for (const bool structured : {false, true}) {
      for (int slot = 1; slot <= 10; ++slot) {
        WriteMailbox(slot, RandomMailbox(random, 64 * 1024, structured));
      }
      PlantBystanders();
      WriteFile(Destination(1) / "old.txt", "old");
      const auto before = Untouchable();
      const auto reports = RunAll();
      EXPECT_EQ(Untouchable(), before) << "options " << flag << ", structured " << structured;
      EXPECT_FALSE(fs::exists(Destination(1) / "old.txt"));
      for (int slot = 1; slot <= 10; ++slot) {
        const auto& report = reports[static_cast<size_t>(slot - 1)];
        EXPECT_TRUE(report.mailboxFound);
        EXPECT_EQ(report.memosFailed, 0) << "slot " << slot;
        int64_t memos = 0;
        for (const auto& entry : fs::directory_iterator(Destination(slot))) {
          if (entry.is_regular_file() && entry.path().extension() == ".txt") ++memos;
        }
        EXPECT_EQ(memos, report.memosWritten) << "slot " << slot;
      }
      if (structured) {
        EXPECT_GT(reports[0].memosWritten, 10) << "the lines open memos";
      }
    }
  }
}

// The memo file name of a title: the shown text filled to 40 bytes.
std::u16string Memo(std::u16string_view shown, size_t bytes) {
  return std::u16string(shown) + std::u16string(40 - bytes, u' ') + u".txt";
}

TEST_F(HostileFixture, ALineOf64MiBIsNarrowedWhole) {
  UseSettings(WithOptions(-1));
  // Full-width A among ASCII and a lone LF in every 64 KiB, with spaces at
  // both ends.
  std::string block;
  std::string narrowedBlock;
  for (int i = 0; i < 21845; ++i) {
    block += "x\x82\x60";
    narrowedBlock += "xA";
  }
  block += '\n';
  narrowedBlock += '\n';
  std::string line = "   ";
  std::string expected;
  for (int i = 0; i < 1024; ++i) {
    line += block;
    expected += narrowedBlock;
  }
  WriteMailbox(1, Crlf({"Subject: big", "", line + "   ", "."}));
  EXPECT_EQ(RunAll()[0].memosWritten, 1);
  // No Date line: a lone space for the time part, then the subject.
  EXPECT_EQ(testing::ReadBytes(Destination(1) / fs::path(Memo(u"001  big", 8))), expected + "\r\n");
}

TEST_F(HostileFixture, AFileThatEndsInsideADoubleByteCharacter) {
  struct Case {
    const char* what;
    int16_t options;
    std::string mailbox;
    std::map<std::u16string, std::string> memos;
  };
  const std::string header = Crlf({"Subject: s", ""});
  const std::vector<Case> cases = {
      {"a body line that ends in a lead byte keeps it",
       -1,
       header + "\x82\x60x\x82",
       {{Memo(u"001  s", 6), "Ax\x82\r\n"}}},
      {"so with the options off",
       0,
       header + "\x82\x60x\x82",
       {{Memo(u"001 s", 5), "\x82\x60x\x82\r\n"}}},
      {"a lead byte alone", -1, header + "\x82", {{Memo(u"001  s", 6), "\x82\r\n"}}},
      {"a header that ends in a lead byte produces nothing", -1, "Subject: \x82", {}},
      {"a lead byte before the line end",
       -1,
       header + "a\x82\r\n.\r\n",
       {{Memo(u"001  s", 6), "a\x82\r\n"}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(Destination(1));
    UseSettings(WithOptions(c.options));
    WriteMailbox(1, c.mailbox);
    const SlotReport report = RunAll()[0];
    EXPECT_EQ(report.memosWritten, static_cast<int32_t>(c.memos.size())) << c.what;
    EXPECT_EQ(Listing(Destination(1)), c.memos) << c.what;
  }
}

// Refuses to create, or delete, anything in one folder, as a read-only
// folder does for a user who is not its owner's superuser.
class ReadOnlyFolder final : public FileSystem {
 public:
  explicit ReadOnlyFolder(std::u16string folder) : folder_(std::move(folder)) {}
  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    return SystemFileSystem().OpenForReading(path);
  }
  bool CreateFolder(const std::u16string& path) override {
    return SystemFileSystem().CreateFolder(path);
  }
  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    if (folder != folder_) return SystemFileSystem().DeleteTxtFiles(folder);
    return 1;  // the fixture's old memo stays
  }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    if (path.starts_with(folder_)) return nullptr;
    return SystemFileSystem().CreateForWriting(path);
  }
  bool IsMissing(const std::u16string& path) override { return SystemFileSystem().IsMissing(path); }

 private:
  std::u16string folder_;
};

// Slots 1 to 3 hold two messages each; slot 2's folder holds an old memo and
// takes no new ones.
class ReadOnlyFixture : public HostileFixture {
 protected:
  void SetUp() override {
    HostileFixture::SetUp();
    const std::string mailbox = Crlf({"Subject: a", "", "x", ".", "Subject: b", "", "y", "."});
    for (int slot : {1, 2, 3}) WriteMailbox(slot, mailbox);
    WriteFile(Destination(2) / "old.txt", "old");
  }
  void CheckOnlySlot2Failed(const std::array<SlotReport, 10>& reports) const {
    EXPECT_EQ(reports[1].memosWritten, 0);
    EXPECT_EQ(reports[1].memosFailed, 2);
    EXPECT_EQ(reports[1].oldMemosKept, 1);
    EXPECT_EQ(Listing(Destination(2)),
              (std::map<std::u16string, std::string>{{u"old.txt", "old"}}));
    for (int slot : {1, 3}) {
      EXPECT_EQ(reports[static_cast<size_t>(slot - 1)].memosWritten, 2) << slot;
      EXPECT_EQ(Listing(Destination(slot)),
                (std::map<std::u16string, std::string>{{Memo(u"001 a", 5), "x\r\n"},
                                                       {Memo(u"002 b", 5), "y\r\n"}}))
          << slot;
    }
  }
};

TEST_F(ReadOnlyFixture, AFolderThatRefusesNewFilesFailsItsSlotOnly) {
  ReadOnlyFolder refusing(settings_.appPath[1] + u"Becky2\\");
  CheckOnlySlot2Failed(RunAll(refusing));
}

TEST_F(ReadOnlyFixture, AReadOnlyFolderFailsItsSlotOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  fs::permissions(Destination(2), fs::perms::owner_read | fs::perms::owner_exec);
  CheckOnlySlot2Failed(RunAll());
}

// An input that is there but cannot be read is a failure, not an absence: a
// mailbox that cannot be opened leaves its slot's folder as it is and is
// counted as not read; a slot folder that cannot be listed gets its memos
// beside old ones that could be neither deleted nor counted. Modes do not
// stop the superuser, so those rows need another user.
TEST_F(HostileFixture, WhatIsThereButCannotBeReadIsReported) {
  const struct {
    const char* what;
    std::function<void(const fs::path& mailbox, const fs::path& slot)> spoil;
    bool needsModes;
    bool mailboxFound;
    bool mailboxUnreadable;
    bool oldMemosUncounted;
    int32_t memosWritten;
    int32_t memosFailed;
    std::vector<std::u16string> memos;  // besides old.txt
    std::u16string line;                // of the completion message
  } cases[] = {
      {"a mailbox of mode 000",
       [](const fs::path& mailbox, const fs::path& /*slot*/) {
         fs::permissions(mailbox, fs::perms::none);
       },
       true,
       false,
       true,
       false,
       0,
       0,
       {},
       u"最後まで読めなかったメールボックス: 1 個"},
      {"a User0 of mode 000",
       [](const fs::path& mailbox, const fs::path& /*slot*/) {
         fs::permissions(mailbox.parent_path(), fs::perms::none);
       },
       true,
       false,
       true,
       false,
       0,
       0,
       {},
       u"最後まで読めなかったメールボックス: 1 個"},
      {"a mailbox that is a folder",
       [](const fs::path& mailbox, const fs::path& /*slot*/) {
         fs::remove(mailbox);
         fs::create_directory(mailbox);
       },
       false,
       false,
       true,
       false,
       0,
       0,
       {},
       u"最後まで読めなかったメールボックス: 1 個"},
      {"a mailbox that is a FIFO",
       [](const fs::path& mailbox, const fs::path& /*slot*/) {
         fs::remove(mailbox);
         ASSERT_EQ(::mkfifo(mailbox.c_str(), 0600), 0);
       },
       false,
       false,
       true,
       false,
       0,
       0,
       {},
       u"最後まで読めなかったメールボックス: 1 個"},
      {"a slot folder that can be written but not listed (0300)",
       [](const fs::path& /*mailbox*/, const fs::path& slot) {
         fs::permissions(slot, fs::perms::owner_write | fs::perms::owner_exec);
       },
       true,
       true,
       false,
       true,
       2,
       0,
       {Memo(u"001 a", 5), Memo(u"002 b", 5)},
       u"古いメモを数えられなかったフォルダ: 1 個"},
      {"a slot folder that can only be passed (0100)",
       [](const fs::path& /*mailbox*/, const fs::path& slot) {
         fs::permissions(slot, fs::perms::owner_exec);
       },
       true,
       true,
       false,
       true,
       0,
       2,
       {},
       u"古いメモを数えられなかったフォルダ: 1 個"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsModes && ::geteuid() == 0) {
      std::printf("skipped (permissions do not stop the superuser): %s\n", c.what);
      continue;
    }
    fs::remove_all(folder_ / "becky" / "User0");
    fs::remove_all(Destination(1));
    WriteMailbox(1, Crlf({"Subject: a", "", "x", ".", "Subject: b", "", "y", "."}));
    WriteFile(Destination(1) / "old.txt", "old");
    c.spoil(Mailbox(1), Destination(1));
    std::u16string shown;
    const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem()};
    const std::array<SlotReport, 10> reports = RunConversion(
        context, [&](std::u16string_view text, std::u16string_view) { shown = text; });
    std::error_code ignored;
    for (const fs::path& path : {Mailbox(1).parent_path(), Mailbox(1), Destination(1)}) {
      if (!fs::is_symlink(path, ignored)) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    const SlotReport& report = reports[0];
    EXPECT_EQ(report.mailboxFound, c.mailboxFound);
    EXPECT_EQ(report.mailboxUnreadable, c.mailboxUnreadable);
    EXPECT_EQ(report.oldMemosUncounted, c.oldMemosUncounted);
    EXPECT_EQ(report.memosWritten, c.memosWritten);
    EXPECT_EQ(report.memosFailed, c.memosFailed);
    EXPECT_EQ(report.oldMemosKept, 0);
    EXPECT_TRUE(report.Failed());
    std::map<std::u16string, std::string> memos = {{u"old.txt", "old"}};
    for (const std::u16string& memo : c.memos)
      memos[memo] = memo.starts_with(u"001") ? "x\r\n" : "y\r\n";
    EXPECT_EQ(Listing(Destination(1)), memos);
    EXPECT_NE(shown.find(c.line), std::u16string::npos) << fs::path(shown);
  }
}

// What was missing is named below the usual text: no mailbox in any slot
// (the first one looked for), an infoCarry Manager home folder that does not
// exist (with its path). A mailbox that is not there is no failure.
TEST_F(HostileFixture, TheCompletionMessageNamesWhatWasMissing) {
  const std::u16string done(kCompletionText);
  auto shownBy = [&](const CurrentSettings& settings) {
    std::u16string shown;
    const ConversionContext context{settings, SystemCodePage(), SystemFileSystem()};
    RunConversion(context, [&](std::u16string_view text, std::u16string_view) { shown = text; });
    return shown;
  };
  EXPECT_EQ(
      shownBy(settings_),
      done + u"\n作成したメモ: 0 件\n\nメールボックスのあるスロット: なし (最初に探したファイル: " +
          settings_.appPath[0] +
          u"User0\\InBox.mbx)\n設定(S) で Becky! のフォルダを指定してください。");
  // With no Becky! home folder the path resolves against the current folder,
  // and is named whole.
  CurrentSettings relative = settings_;
  relative.appPath[0].clear();
  const std::u16string whole = (fs::current_path() / "User0").u16string() + u"\\InBox.mbx)\n";
  EXPECT_NE(shownBy(relative).find(u"(最初に探したファイル: " + whole), std::u16string::npos)
      << fs::path(shownBy(relative));
  WriteMailbox(1, Crlf({"Subject: a", "", "x", ".", "Subject: b", "", "y", "."}));
  EXPECT_EQ(shownBy(settings_), done + u"\n作成したメモ: 2 件");
  CurrentSettings absent = settings_;
  absent.appPath[1] = (folder_ / "absent").u16string() + u"\\";
  EXPECT_EQ(shownBy(absent), done +
                                 u"\n作成したメモ: 0 件\n\n作成できなかったメモ: 2 件\n"
                                 u"見つからなかった InfoCarry Manager のフォルダ: " +
                                 absent.appPath[1] +
                                 u"\n設定(S) で InfoCarry Manager のフォルダを指定してください。");
}

TEST_F(HostileFixture, DateLinesCannotNameSubFoldersOrStreams) {
  UseSettings(WithOptions(0));
  settings_.options.hdTime = -1;
  // Characters 1, 2, 4 and 5 of the time token make the time part; each of
  // these would put a separator, a colon, or a character that Windows refuses
  // in a name (and POSIX takes) into the memo's name.
  WriteMailbox(1, Crlf({"Date: 18 Aug 2000 ab/c/ +0900",    "Subject: slash", "", "1", ".",
                        "Date: 18 Aug 2000 5:07 +0900",     "Subject: colon", "", "2", ".",
                        "Date: 18 Aug 2000 \\.x.\\ +0900",  "Subject: up",    "", "3", ".",
                        "Date: 18 Aug 2000 0?:4* +0900",    "Subject: wild",  "", "4", ".",
                        "Date: 18 Aug 2000 <\":|> +0900",   "Subject: quote", "", "5", ".",
                        "Date: 18 Aug 2000 05:47:32 +0900", "Subject: fine",  "", "6", "."}));
  fs::create_directories(Destination(1) / "001 abc");
  fs::create_directories(Destination(1) / "003 ");
  const SlotReport report = RunAll()[0];
  EXPECT_EQ(report.memosWritten, 6);
  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{{u"001.txt", "1\r\n"},
                                                   {u"002.txt", "2\r\n"},
                                                   {u"003.txt", "3\r\n"},
                                                   {u"004.txt", "4\r\n"},
                                                   {u"005.txt", "5\r\n"},
                                                   {Memo(u"006 0547 fine", 13), "6\r\n"},
                                                   {u"001 abc", "<dir>"},
                                                   {u"003 ", "<dir>"}}));
  EXPECT_TRUE(fs::is_empty(Destination(1) / "001 abc"));
  EXPECT_TRUE(fs::is_empty(Destination(1) / "003 "));
}

// ---------------------------------------------------------------- settings

TEST_F(HostileFixture, DamagedSettingsFilesLoadWhatTheyHold) {
  std::mt19937 random(19991231);
  std::string garbage;
  while (garbage.size() < 256 * 1024) garbage += static_cast<char>(random() % 256);
  const std::string keys = "[PATH]\r\nAPPATH0=C:\\Mail\\\r\n[CONVERT]\r\nTITLE=0101\r\n";
  const std::string tenMiB(10u << 20, ';');
  struct Case {
    const char* what;
    std::string file;
    std::u16string beckyPath;  // "" when the folder stays as it was
    int16_t hdDate;            // TITLE's first digit; the others follow it
  };
  const std::vector<Case> cases = {
      {"random bytes", garbage, u"", -1},
      {"random bytes, then the keys", garbage + "\r\n" + keys, u"C:\\Mail\\", 0},
      {"10 MiB on one line before the keys", tenMiB + "\r\n" + keys, u"C:\\Mail\\", 0},
      {"10 MiB of comment lines before the keys",
       [&] {
         std::string lines;
         while (lines.size() < (10u << 20)) lines += "; a comment line of the file\r\n";
         return lines + keys;
       }(),
       u"C:\\Mail\\", 0},
      {"a key value of 10 MiB", "[PATH]\r\nAPPATH0=" + std::string(10u << 20, 'x') + "\r\n",
       std::u16string(1023, u'x'), -1},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + keys, u"C:\\Mail\\", 0},
      {"a UTF-8 byte-order mark and UTF-8 text",
       "\xEF\xBB\xBF[PATH]\r\nAPPATH0=C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\r\n", u"C:\\日本\\", -1},
  };
  const fs::path path = folder_ / "Boxferry.ini";
  const auto profile = MakeProfileFile(SystemCodePage(), path.u16string());
  for (const Case& c : cases) {
    WriteFile(path, c.file);
    CurrentSettings settings;
    settings.appPath = {u"C:\\Before\\", u"D:\\Before\\"};
    LoadSettings(settings, *profile, LoadScope::kFoldersAndOptions);
    EXPECT_EQ(settings.appPath[0], c.beckyPath.empty() ? u"C:\\Before\\" : c.beckyPath) << c.what;
    EXPECT_EQ(settings.appPath[1], u"D:\\Before\\") << c.what;
    EXPECT_EQ(settings.options.hdDate, c.hdDate) << c.what;
    EXPECT_EQ(settings.options.hdTime, -1) << c.what;
    EXPECT_EQ(testing::ReadBytes(path), c.file) << c.what << ": reading changes nothing";
  }
}

}  // namespace
}  // namespace boxferry
