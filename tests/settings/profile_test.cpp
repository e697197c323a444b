// IniReadString and IniWriteString against the profile functions of this
// platform: under Wine the Windows ones, which our own reader and writer for
// other hosts must match case for case.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform_fixture.h"
#include "settings/profile.h"
#include "test_folder.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

using testing::ReadBytes;
using testing::TestFolder;
using testing::WriteBytes;

// Checks the profile reader and writer on real files: a test puts exact bytes in place, works
// through the Profile that ProfileAt makes, and compares the strings read or the bytes left
// behind. File contents are raw bytes, while sections, keys and values are UTF-16, so the
// conversion between them is tested along the way. The read test is a table with one rule per row.
// The write tests cover new and existing files, several keys in one call, and targets that refuse
// the write, which must return false and change nothing.
std::unique_ptr<Profile> ProfileAt(const std::filesystem::path& path) {
  return MakeProfileFile(SystemCodePage(), path.u16string());
}

// One file content and one lookup in it. An empty expected string stands for a missing key as well
// as for an empty value, since the reader returns the same for both.
struct ReadCase {
  const char* what;
  std::string file;  // code page 932 bytes
  std::u16string section;
  std::u16string key;
  std::u16string expected;
};

TEST(ProfileRead, MatchesTheWindowsProfileFunctions) {
  // Some rows turn on single bytes. The second byte of 表 (95 5C) is the code of a backslash, so
  // the text must be taken by characters. A value is cut at 1023 bytes but never inside a
  // character: 1021 letters and 日 make 1023 and fit, while after 1022 letters 日 would need 1024
  // and is dropped whole. The row with a NUL passes its length, 17, because the string would
  // otherwise end at the NUL.
  const std::vector<ReadCase> cases = {
      {"plain", "[PATH]\r\nAPPATH0=C:\\Becky\\\r\n", u"PATH", u"APPATH0", u"C:\\Becky\\"},
      {"names ignore letter case", "[path]\r\nAppath0=x\r\n", u"PATH", u"APPATH0", u"x"},
      {"spaces around names and values", "[PATH]\r\n  APPATH0  =  C:\\My Mail\\  \r\n", u"PATH",
       u"APPATH0", u"C:\\My Mail\\"},
      {"tabs around names and values", "[PATH]\r\n\tAPPATH0\t=\tx\t\r\n", u"PATH", u"APPATH0",
       u"x"},
      {"spaces around the names asked for", "[PATH]\r\nAPPATH0=x\r\n", u" PATH ", u" APPATH0 ",
       u"x"},
      {"spaces before the section header", "  [PATH]  \r\nK=x\r\n", u"PATH", u"K", u"x"},
      {"text after the section header", "[PATH] ; folders\r\nK=x\r\n", u"PATH", u"K", u"x"},
      {"double quotes", "[S]\r\nK=\"  x  \"\r\n", u"S", u"K", u"  x  "},
      {"single quotes", "[S]\r\nK='x'\r\n", u"S", u"K", u"x"},
      {"empty quotes", "[S]\r\nK=\"\"\r\n", u"S", u"K", u""},
      {"quotes that do not match", "[S]\r\nK=\"x'\r\n", u"S", u"K", u"\"x'"},
      {"one quote", "[S]\r\nK=\"\r\n", u"S", u"K", u"\""},
      {"quotes inside", "[S]\r\nK=a\"b\"\r\n", u"S", u"K", u"a\"b\""},
      {"the first of duplicate keys", "[S]\r\nK=1\r\nK=2\r\n", u"S", u"K", u"1"},
      {"missing section", "[S]\r\nK=1\r\n", u"T", u"K", u""},
      {"missing key", "[S]\r\nK=1\r\n", u"S", u"J", u""},
      {"a key of another section", "[A]\r\nK=1\r\n[B]\r\nJ=2\r\n", u"B", u"K", u""},
      {"a later section", "[A]\r\nK=1\r\n[B]\r\nK=2\r\n", u"B", u"K", u"2"},
      {"LF line ends", "[S]\nK=v\n", u"S", u"K", u"v"},
      {"CR line ends", "[S]\rK=v\r", u"S", u"K", u"v"},
      {"no line end at the end", "[S]\r\nK=v", u"S", u"K", u"v"},
      {"blank lines", "\r\n\r\n[S]\r\n\r\nK=v\r\n\r\n", u"S", u"K", u"v"},
      {"empty value", "[S]\r\nK=\r\n", u"S", u"K", u""},
      {"a key without equals sign", "[S]\r\nK\r\n", u"S", u"K", u""},
      {"equals signs in the value", "[S]\r\nK=a=b\r\n", u"S", u"K", u"a=b"},
      {"a comment is no key", "[S]\r\n;K=1\r\n", u"S", u"K", u""},
      {"code page 932 text", "[S]\r\nK=C:\\\x95\x5c\x8e\xa6\\\x83\x5c\x83\x74\x83\x67\\\r\n", u"S",
       u"K", u"C:\\表示\\ソフト\\"},
      {"half-width katakana", "[S]\r\nK=\xb1\xb2\r\n", u"S", u"K", u"ｱｲ"},
      {"1023 bytes", "[S]\r\nK=" + std::string(1023, 'a') + "\r\n", u"S", u"K",
       std::u16string(1023, u'a')},
      {"cut to 1023 bytes", "[S]\r\nK=" + std::string(1100, 'a') + "\r\n", u"S", u"K",
       std::u16string(1023, u'a')},
      {"cut to 1023 bytes in double-byte text",
       "[S]\r\nK=" + std::string(1021, 'a') + "\x93\xfa\x96\x7b\r\n", u"S", u"K",
       std::u16string(1021, u'a') + u"日"},
      {"no half character at 1023 bytes", "[S]\r\nK=" + std::string(1022, 'a') + "\x93\xfa\r\n",
       u"S", u"K", std::u16string(1022, u'a')},
      {"keys before any section", "K=1\r\n[S]\r\nJ=2\r\n", u"S", u"K", u""},
      {"spaces inside the section header", "[ PATH ]\r\nK=x\r\n", u"PATH", u"K", u"x"},
      {"only the first of duplicate sections", "[S]\r\nA=1\r\n[S]\r\nK=2\r\n", u"S", u"K", u""},
      {"the ideographic space is no blank", "[S]\r\nK=\x81\x40x\x81\x40\r\n", u"S", u"K", u"　x　"},
      {"a UTF-8 file with its mark", "\xEF\xBB\xBF[S]\r\nK=\xE6\x97\xA5\r\n", u"S", u"K", u"日"},
      {"an end-of-file mark after the value", "[S]\r\nK=x\x1a\r\n", u"S", u"K", u"x"},
      {"a NUL inside a line", std::string("[S]\r\nK=a\0b\r\nJ=c\r\n", 17), u"S", u"J", u"c"},
      {"a section header without bracket", "[S\r\nK=x\r\n", u"S", u"K", u""},
      {"a bracket inside the section name", "[A]B]\r\nK=x\r\n", u"A]B", u"K", u"x"},
      {"only ASCII letters ignore case", "[S]\r\n\x82\x60=x\r\n", u"S", u"ａ", u""},
  };
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  // One Profile serves all rows while the file changes beneath it, so a reader that kept the
  // content of an earlier row would fail here.
  const auto profile = ProfileAt(path);
  for (const ReadCase& c : cases) {
    WriteBytes(path, c.file);
    EXPECT_EQ(profile->IniReadString(c.section, c.key), c.expected) << c.what;
  }
}

TEST(ProfileRead, MissingFileGivesEmptyAndCreatesNothing) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  EXPECT_EQ(ProfileAt(path)->IniReadString(u"PATH", u"APPATH0"), u"");
  // Looking up a value must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProfileWrite, ReadsBackWhatWasWritten) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  const auto profile = ProfileAt(path);
  // The file does not exist yet: the first write has to create it, and the path must survive the
  // way through code page 932.
  EXPECT_TRUE(profile->IniWriteString(u"PATH", u"APPATH0", u"C:\\表示\\Becky!\\"));
  EXPECT_TRUE(std::filesystem::exists(path));
  profile->IniWriteString(u"PATH", u"APPATH1", u"D:\\");
  profile->IniWriteString(u"CONVERT", u"TITLE", u"0101");
  // Writes a key for the second time; the read below must give the new value, not the first one.
  profile->IniWriteString(u"PATH", u"APPATH0", u"E:\\");
  // Section and key are in another letter case than in the read below, and the value is empty.
  profile->IniWriteString(u"convert", u"detail", u"");
  EXPECT_EQ(profile->IniReadString(u"PATH", u"APPATH0"), u"E:\\");
  EXPECT_EQ(profile->IniReadString(u"PATH", u"APPATH1"), u"D:\\");
  EXPECT_EQ(profile->IniReadString(u"CONVERT", u"TITLE"), u"0101");
  EXPECT_EQ(profile->IniReadString(u"CONVERT", u"DETAIL"), u"");
  const std::string bytes = ReadBytes(path);
  EXPECT_NE(bytes.find("[PATH]\r\n"), std::string::npos) << bytes;
  // Each LF must have a CR before it, the one that ends the last line included. An LF as the very
  // first byte fails too, as i > 0 guards the look back.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF without CR at " << i;
    }
  }
}

TEST(ProfileWrite, KeepsEveryOtherSectionAndKey) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  // Section and key stand here in loose spelling: blanks inside the brackets, an indented key,
  // another letter case. The writer has to recognise them as PATH and APPATH0.
  WriteBytes(path,
             "[Other]\r\nA=1\r\n; a note\r\n\r\n[ path ]\r\n appath0 = old\r\nX = \"2\"\r\n\r\n"
             "[Last]\r\nZ=3\r\n");
  const auto profile = ProfileAt(path);
  // Must replace the old line. Were a second APPATH0 added below it, the read would still give
  // "old", because the first of duplicate keys counts.
  profile->IniWriteString(u"PATH", u"APPATH0", u"new");
  // Must go into the existing section: a second [PATH] at the end would not be read, as only the
  // first of duplicate sections counts.
  profile->IniWriteString(u"PATH", u"APPATH1", u"added");
  profile->IniWriteString(u"CONVERT", u"TITLE", u"1111");
  // Runs parallel to values below: entry i there is what key i must read as, so a key added here
  // needs its value at the same place.
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"Other", u"A"}, {u"PATH", u"APPATH0"}, {u"PATH", u"X"},
      {u"Last", u"Z"},  {u"PATH", u"APPATH1"}, {u"CONVERT", u"TITLE"}};
  const std::vector<std::u16string> values = {u"1", u"new", u"2", u"3", u"added", u"1111"};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(profile->IniReadString(expected[i].first, expected[i].second), values[i])
        << "key " << i;
  }
}

// Several keys written in one go leave the file byte for byte as the writes
// one after the other leave it, whatever the file held before.
TEST(ProfileWrite, KeysWrittenTogetherGiveWhatWritesOneByOneGive) {
  // nullopt means that no file is there at all, while an empty string makes a file of no bytes.
  // The others mix line ends, letter case, doubled sections and the UTF-8 mark, where the place of
  // a new line and its encoding could come out differently.
  const std::vector<std::pair<const char*, std::optional<std::string>>> files = {
      {"no file", std::nullopt},
      {"an empty file", ""},
      {"the UTF-8 mark alone", "\xEF\xBB\xBF"},
      {"the values already, CR LF",
       "[PATH]\r\nAPPATH0=C:\\b\\\r\nAPPATH1=D:\\\r\n[CONVERT]\r\n"
       "TITLE=1010\r\nDETAIL=01\r\nDECODE=1\r\n"},
      {"the values already, LF",
       "[PATH]\nAPPATH0=C:\\b\\\nAPPATH1=D:\\\n[CONVERT]\n"
       "TITLE=1010\nDETAIL=01\nDECODE=1\n"},
      {"some values, other case, blank lines, no last line end",
       "; note\n[convert]\n title = 0\n\n\n[Other]\r\nK=v\r\n[path]\r\nappath1=x\r\n\r\nZ"},
      {"sections twice, CONVERT first", "[CONVERT]\rDECODE=0\r[PATH]\r\n[CONVERT]\r\nTITLE=1\r\n"},
      {"a key line without a value and one that only starts like it",
       "[PATH]\r\nAPPATH0\r\nAPPATH01=y\r\n"},
      {"UTF-8 with other text", "\xEF\xBB\xBF[PATH]\r\nAPPATH1=\xE8\xA1\xA8\r\n"},
  };
  // The order counts: the single writes follow it, so the joint write has to place new keys as if
  // they came in this order.
  const std::vector<ProfileKey> keys = {{u"PATH", u"APPATH0", u"C:\\b\\"},
                                        {u"PATH", u"APPATH1", u"表示\\"},
                                        {u"CONVERT", u"TITLE", u"1010"},
                                        {u"CONVERT", u"DETAIL", u"01"},
                                        {u"CONVERT", u"DECODE", u"1"}};
  // Each content gets a folder of its own, so that the case without a file really starts without
  // one.
  for (const auto& [what, bytes] : files) {
    TestFolder folder;
    const auto oneByOne = folder / "one.ini";
    const auto together = folder / "together.ini";
    if (bytes) {
      WriteBytes(oneByOne, *bytes);
      WriteBytes(together, *bytes);
    }
    const auto singles = ProfileAt(oneByOne);
    // One write for each key, each working on the file the one before it left.
    for (const ProfileKey& key : keys) singles->IniWriteString(key.section, key.key, key.value);
    ProfileAt(together)->IniWriteStrings(keys);
    // Compares bytes rather than values read back, so differences in blank lines, line ends or
    // letter case show up as well.
    EXPECT_EQ(ReadBytes(together), ReadBytes(oneByOne)) << what;
    // And read together, the keys and those of the file before, as read one by one.
    std::vector<ProfileKey> read = {{u"PATH", u"APPATH0", {}},  {u"convert", u"title", {}},
                                    {u"PATH", u"APPATH01", {}}, {u"Other", u"K", {}},
                                    {u"", u"; note", {}},       {u"PATH", u"", {}}};
    // Fills in the value of each entry in place. The list has names in another letter case, a key
    // that may be absent, an empty section and an empty key, for which both ways of reading must
    // agree too.
    ProfileAt(oneByOne)->IniReadStrings(read);
    for (const ProfileKey& key : read) {
      EXPECT_EQ(key.value, singles->IniReadString(key.section, key.key)) << what;
    }
  }
}

TEST(ProfileWrite, AReadOnlyFileKeepsItsContent) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  WriteBytes(path, "[PATH]\r\nAPPATH0=old\r\n");
  // Replaces the permissions as a whole, which takes the write right from everybody, the owner
  // included.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // Asked after the permissions are set, since the answer comes from trying this very file.
  if (!testing::ReadOnlyIsEnforced(path)) GTEST_SKIP() << "this system writes read-only files";
  const auto profile = ProfileAt(path);
  // One write would change a line and the next would add one; both must be refused.
  EXPECT_FALSE(profile->IniWriteString(u"PATH", u"APPATH0", u"new"));
  EXPECT_FALSE(profile->IniWriteString(u"PATH", u"APPATH1", u"added"));
  EXPECT_EQ(profile->IniReadString(u"PATH", u"APPATH0"), u"old");
  EXPECT_EQ(profile->IniReadString(u"PATH", u"APPATH1"), u"");
  // The bytes are compared as well, because a rewrite with equal values could still alter the
  // file.
  EXPECT_EQ(ReadBytes(path), "[PATH]\r\nAPPATH0=old\r\n");
}

TEST(ProfileWrite, AFileInUseKeepsItsContent) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  WriteBytes(path, "[PATH]\r\nAPPATH0=old\r\n");
  const auto profile = ProfileAt(path);
  // Starts as true, so that the check for false holds only if the action ran and the write
  // reported its failure.
  bool written = true;
  // The lock lasts only for the action. The file can be opened again for the reads below, which
  // show that the refused write did not take effect later.
  if (!testing::WhileLockedAgainstSharing(
          path, [&] { written = profile->IniWriteString(u"PATH", u"APPATH0", u"new"); })) {
    GTEST_SKIP() << "files cannot be locked against sharing here";
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(profile->IniReadString(u"PATH", u"APPATH0"), u"old");
  EXPECT_EQ(ReadBytes(path), "[PATH]\r\nAPPATH0=old\r\n");
}

TEST(ProfileWrite, AMissingFolderIsNotCreated) {
  TestFolder folder;
  // The parent folder is missing, not just the file: a missing file gets created by a write, a
  // missing folder does not.
  const auto path = folder / "absent" / "Boxferry.ini";
  EXPECT_FALSE(ProfileAt(path)->IniWriteString(u"PATH", u"APPATH0", u"new"));
  EXPECT_FALSE(std::filesystem::exists(folder / "absent"));
  // After the failed write a read still gives an empty string instead of an error.
  EXPECT_EQ(ProfileAt(path)->IniReadString(u"PATH", u"APPATH0"), u"");
}

// A folder where the file should be cannot be written, and says so.
TEST(ProfileWrite, AFolderOfItsNameRefusesTheWrite) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  std::filesystem::create_directory(path);
  EXPECT_FALSE(ProfileAt(path)->IniWriteString(u"PATH", u"APPATH0", u"new"));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // Nothing may be left inside the folder either, such as a file written on the way.
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

}  // namespace
}  // namespace boxferry
