// RegReadString against the registry of this platform: under Wine the real
// Windows registry API, natively the user.reg of a Wine prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_fixture.h"
#include "settings/registry.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

using testing::RegistryValue;

// Puts values of each type in place through the platform fixture and checks what text
// RegReadString makes of them. The expected results are those of a 1024-byte buffer of code page
// 932 bytes: data that does not fit gives an empty string, and the rest ends at its first NUL,
// whatever its type. Dword and Sz build the raw bytes that the fixture takes. The fixture class
// removes the values after each test, so a test has to set all it reads.
const std::string kKey = std::string(testing::kTestKey) + "\\Values";

// Lowest byte first: 0x00434241 becomes 41 42 43 00, which reads back as "ABC".
std::string Dword(uint32_t number) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xff);
  return bytes;
}

// The NUL is added as a string of length one, because appending the literal "\0" would add
// nothing.
std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

struct ReadCase {
  const char* what;
  std::string subKey;
  std::string valueName;
  std::u16string expected;
};

class RegistryTest : public ::testing::Test {
 protected:
  // Runs after a failed test too, so its values do not reach the next one.
  void TearDown() override { testing::ClearRegistryValues(); }
  // Takes the names as code page 932 bytes, like the fixture, and makes a new registry object for
  // each read.
  std::u16string Read(const std::string& subKey, const std::string& valueName) const {
    const auto registry = MakeSystemRegistry(SystemCodePage());
    return registry->RegReadString(kHkeyCurrentUser, SystemCodePage().ToUnicode(subKey),
                                   SystemCodePage().ToUnicode(valueName));
  }
};

TEST_F(RegistryTest, ReadsValuesAsTheAnsiBufferHoldsThem) {
  // Two of these characters, 81 5C and 95 5C, end in the byte of a backslash.
  const std::string japanese = "\x93\xfa\x96\x7b\x8c\xea\x81\x5c\x95\x5c";  // 日本語―表
  std::string binary;
  // 100 letters without any NUL, so the size of the data alone ends the text.
  for (int i = 0; i < 100; ++i) binary += static_cast<char>('A' + i % 26);
  // Strings count with their NUL: 1023 letters make 1024 bytes and fit, 1024 make 1025 and do not.
  // Binary data has no NUL, so 1024 bytes still fit. Explicit lengths keep the inner NULs, and the
  // literal of NulInside is in two pieces because \01 would be read as one octal escape.
  testing::SetRegistryValues({
      {kKey, "HomeDir", testing::kSz, Sz("C:\\Becky!\\")},
      {kKey, "Japanese", testing::kSz, Sz(japanese)},
      {kKey, "Hangul", testing::kSz, "", u"a\uAC00"},  // not in code page 932
      {kKey, "Len1023", testing::kSz, Sz(std::string(1023, 'a'))},
      {kKey, "Len1024", testing::kSz, Sz(std::string(1024, 'a'))},
      {kKey, "Wide1023", testing::kSz, Sz(std::string(1021, 'a') + "\x93\xfa")},
      {kKey, "Wide1024", testing::kSz, Sz(std::string(1022, 'a') + "\x93\xfa")},
      {kKey, "NulInside", testing::kSz,
       Sz(std::string("ab\0"
                      "1cd",
                      5))},
      {kKey, "Number65", testing::kDword, Dword(65)},
      {kKey, "Number0", testing::kDword, Dword(0)},
      {kKey, "Number", testing::kDword, Dword(0x00434241)},
      {kKey, "Expand", testing::kExpandSz, Sz("%USERPROFILE%\\Becky")},
      {kKey, "Multi", testing::kMultiSz, std::string("first\0second\0\0", 14)},
      {kKey, "Binary", testing::kBinary, binary},
      {kKey, "Binary1024", testing::kBinary, std::string(1024, 'b')},
      {kKey, "Binary1025", testing::kBinary, std::string(1025, 'b')},
      {kKey, "Quote\"Back\\slash", testing::kSz, Sz("say \"hi\" \\ \t tab")},
      {kKey, "", testing::kSz, Sz("default")},
  });
  // Numbers follow the same rule as text: 65 is stored as 41 00 00 00 and ends at its second byte,
  // leaving "A", while 0 starts with a NUL and leaves nothing.
  const std::vector<ReadCase> cases = {
      {"string", kKey, "HomeDir", u"C:\\Becky!\\"},
      {"names ignore case", "SOFTWARE\\boxferrytest\\VALUES", "homedir", u"C:\\Becky!\\"},
      {"code page 932 text", kKey, "Japanese", u"日本語―表"},
      {"a character code page 932 lacks", kKey, "Hangul", u"a?"},
      {"1023 bytes and NUL fit", kKey, "Len1023", std::u16string(1023, u'a')},
      {"1024 bytes and NUL do not", kKey, "Len1024", u""},
      {"1023 bytes ending in a double-byte character", kKey, "Wide1023",
       std::u16string(1021, u'a') + u"日"},
      {"1024 bytes ending in a double-byte character", kKey, "Wide1024", u""},
      {"cut at a NUL inside", kKey, "NulInside", u"ab"},
      {"number 65", kKey, "Number65", u"A"},
      {"number 0", kKey, "Number0", u""},
      {"number bytes little-endian", kKey, "Number", u"ABC"},
      {"expandable string unexpanded", kKey, "Expand", u"%USERPROFILE%\\Becky"},
      {"multi-string up to its first NUL", kKey, "Multi", u"first"},
      {"binary", kKey, "Binary", SystemCodePage().ToUnicode(binary)},
      {"binary filling the buffer", kKey, "Binary1024", std::u16string(1024, u'b')},
      {"binary over the buffer", kKey, "Binary1025", u""},
      {"escaped name and text", kKey, "Quote\"Back\\slash", u"say \"hi\" \\ \t tab"},
      {"default value", kKey, "", u"default"},
      {"missing value", kKey, "Absent", u""},
      {"missing key", kKey + "\\Absent", "HomeDir", u""},
      {"a key is not its parent", testing::kTestKey, "HomeDir", u""},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(Read(c.subKey, c.valueName), c.expected) << c.what;
  }
}

TEST_F(RegistryTest, OnlyTheCurrentUserRootIsRead) {
  testing::SetRegistryValues({{kKey, "HomeDir", testing::kSz, Sz("C:\\Becky!\\")}});
  const auto registry = MakeSystemRegistry(SystemCodePage());
  const std::u16string key = SystemCodePage().ToUnicode(kKey);
  // Shows that the value is there, so the empty result below comes from the other root alone.
  EXPECT_EQ(registry->RegReadString(kHkeyCurrentUser, key, u"HomeDir"), u"C:\\Becky!\\");
  EXPECT_EQ(registry->RegReadString(0x80000002u, key, u"HomeDir"), u"");  // HKEY_LOCAL_MACHINE
}

}  // namespace
}  // namespace boxferry
