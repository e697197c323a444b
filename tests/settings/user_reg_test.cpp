// The registry of a Wine prefix as read from the text of its user.reg: the
// forms Wine writes, and files that are missing, foreign or cut short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "saved_variable.h"
#include "settings/registry.h"
#include "test_folder.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

using testing::TestFolder;
using testing::WriteBytes;

// Start of a readable file; one that opens with REGEDIT4 instead gives no value. The C++ literal
// halves the backslashes, so the text holds two before User and two before S.
constexpr const char* kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S\n\n";

// Points WINEPREFIX (or HOME) at a folder of the test and puts it back after.
class UserRegTest : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so savedPrefix_ already exists when this call replaces
  // the variable. The 1 overwrites a value already set.
  void SetUp() override { setenv("WINEPREFIX", folder_.path().c_str(), 1); }
  // Makes a new registry for each read, so a test may rewrite user.reg or change the environment
  // between two calls. A missing value and an empty one both come back as an empty string.
  std::u16string Read(std::u16string_view key, std::u16string_view name) const {
    return MakeSystemRegistry(SystemCodePage())->RegReadString(kHkeyCurrentUser, key, name);
  }
  void WriteUserReg(const std::string& text) const { WriteBytes(folder_ / "user.reg", text); }

  TestFolder folder_;

 private:
  testing::SavedVariable savedPrefix_{"WINEPREFIX"};
  testing::SavedVariable savedHome_{"HOME"};
};

struct TextCase {
  const char* what;
  const char* data;  // what follows "Name"=
  std::u16string expected;
};

// These values are read as text up to the first NUL, numbers and binary included: dword:00000041
// is the bytes 41 00 00 00, hence A. An octal escape takes at most three digits, so \101\0002 is
// A, NUL and 2, and the 2 is dropped.
TEST_F(UserRegTest, ReadsEveryFormOfValueWineWrites) {
  const std::vector<TextCase> cases = {
      {"C escapes", R"("a\nb\tc\\d\"e")", u"a\nb\tc\\d\"e"},
      {"four-digit hex escape", R"("\x65e5\x672c")", u"日本"},
      {"short hex escape", R"("\x41-\x7e")", u"A-~"},
      {"octal escapes", R"("\101\0002")", u"A"},
      {"octal escape of a control character", R"("a\033b")",
       u"a\x1b"
       u"b"},
      {"raw UTF-8", "\"\xe6\x97\xa5\"", u"日"},
      {"expandable string", R"(str(2):"%HOME%\\x")", u"%HOME%\\x"},
      {"multi-string", R"(str(7):"one\0two\0")", u"one"},
      {"number", "dword:00000041", u"A"},
      {"short number", "dword:42", u"B"},
      {"binary continued", "hex:41,42,\\\n  43,44,\\\n  45", u"ABCDE"},
      {"string type as hex: UTF-16 code units", "hex(2):e5,65,2c,67,00,00", u"日本"},
      {"multi-string as hex", "hex(7):61,00,00,00,62,00,00,00,00,00", u"a"},
      {"other type as hex: raw bytes", "hex(b):41,42,43,00,00,00,00,00", u"ABC"},
      {"empty binary", "hex:", u""},
      {"text not closed", R"("abc)", u""},
      {"unknown form", "qword:41", u""},
      {"bad hex", "hex:4g", u""},
      {"continuation at the end of the file", "hex:41,\\", u""},
  };
  for (const TextCase& c : cases) {
    // The file doubles each backslash of the key, while Read takes the key with single ones. The
    // #time line between key and value has to be skipped.
    WriteUserReg(std::string(kHeader) +
                 "[Software\\\\Test] 1797729346\n#time=1d\n\"Value\"=" + c.data + "\n");
    EXPECT_EQ(Read(u"Software\\Test", u"Value"), c.expected) << c.what;
  }
}

TEST_F(UserRegTest, FindsTheValueOfTheRightKey) {
  // A parent key and a deeper key stand before the wanted one, so a match on part of the key would
  // return parent or child. HOMEDIR precedes HomeDir: names compare without case and the first
  // match wins.
  WriteUserReg(std::string(kHeader) +
               "[Software\\\\RimArts\\\\Rebecca] 1\n\"HomeDir\"=\"parent\"\n\n"
               "[Software\\\\RimArts\\\\Rebecca\\\\Settings\\\\More] 1\n\"HomeDir\"=\"child\"\n\n"
               "[Software\\\\RimArts\\\\Rebecca\\\\Settings] 1797729346\n#time=1d\n"
               "\"Other\"=\"x\"\n@=\"default\"\n\"HOMEDIR\"=\"C:\\\\Becky!\\\\\"\n"
               "\"HomeDir\"=\"second\"\n\n"
               "[Odd\\\\Na\\]me] 1\n\"A\\\"B\"=\"quoted name\"\n");
  EXPECT_EQ(Read(u"Software\\RimArts\\Rebecca\\Settings", u"HomeDir"), u"C:\\Becky!\\");
  EXPECT_EQ(Read(u"software\\rimarts\\rebecca\\settings", u"homedir"), u"C:\\Becky!\\");
  EXPECT_EQ(Read(u"Software\\RimArts\\Rebecca\\Settings", u""), u"default");
  EXPECT_EQ(Read(u"Software\\RimArts\\Rebecca\\Settings", u"Absent"), u"");
  // No section has this exact key; it is only the front part of longer ones.
  EXPECT_EQ(Read(u"Software\\RimArts", u"HomeDir"), u"");
  EXPECT_EQ(Read(u"Odd\\Na]me", u"A\"B"), u"quoted name");
}

TEST_F(UserRegTest, AMissingOrForeignOrTruncatedFileGivesNothing) {
  const std::string key = "[Software\\\\Test] 1797729346\n";
  struct FileCase {
    const char* what;
    std::optional<std::string> file;
  };
  // The last case passes its length, 8 characters of name and equals sign plus 3 bytes, because
  // the NUL would otherwise end the literal.
  const std::vector<FileCase> cases = {
      {"no file", std::nullopt},
      {"empty file", ""},
      {"other header", "REGEDIT4\n\n" + key + "\"Value\"=\"x\"\n"},
      {"cut inside the key line", std::string(kHeader) + "[Software\\\\Te"},
      {"cut inside the value", std::string(kHeader) + key + "\"Value\"=\"C:\\\\Be"},
      {"cut inside the name", std::string(kHeader) + key + "\"Val"},
      {"binary bytes", std::string(kHeader) + key + std::string("\"Value\"=\0\xff\x01", 11)},
  };
  for (const FileCase& c : cases) {
    // Each case starts without a file, or the no-file case could read an earlier one. Removing a
    // file that is absent is no error.
    std::filesystem::remove(folder_ / "user.reg");
    if (c.file) WriteUserReg(*c.file);
    EXPECT_EQ(Read(u"Software\\Test", u"Value"), u"") << c.what;
  }
  // A value found before the damage is still read.
  WriteUserReg(std::string(kHeader) + key + "\"Value\"=\"x\"\n\"Next\"=hex:4");
  EXPECT_EQ(Read(u"Software\\Test", u"Value"), u"x");
}

TEST_F(UserRegTest, ThePrefixIsWinePrefixOrTheHomeFoldersWine) {
  WriteUserReg(std::string(kHeader) + "[Software\\\\Test] 1\n\"Value\"=\"prefix\"\n");
  EXPECT_EQ(Read(u"Software\\Test", u"Value"), u"prefix");
  std::filesystem::create_directories(folder_ / ".wine");
  WriteBytes(folder_ / ".wine" / "user.reg",
             std::string(kHeader) + "[Software\\\\Test] 1\n\"Value\"=\"home\"\n");
  setenv("HOME", folder_.path().c_str(), 1);
  unsetenv("WINEPREFIX");
  EXPECT_EQ(Read(u"Software\\Test", u"Value"), u"home");
  // A WINEPREFIX that is set but names no folder still counts: the value under HOME, readable a
  // moment ago, must not appear.
  setenv("WINEPREFIX", (folder_ / "absent").c_str(), 1);
  EXPECT_EQ(Read(u"Software\\Test", u"Value"), u"");
}

}  // namespace
}  // namespace boxferry
