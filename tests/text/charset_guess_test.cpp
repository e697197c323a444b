// The guess of the charset of unlabelled Japanese text.
#include <gtest/gtest.h>

#include <string>

#include "text/charset.h"
#include "text/charset_guess.h"

namespace boxferry {
namespace {

// The cases fix which evidence wins. A JIS escape beats code page 932 bytes beside it, while an
// escape that designates no set counts for nothing. Bytes that fit several charsets need a choice:
// B1 B2 goes to Shift_JIS, but the kana pairs A5 C6 A5 B9 A5 C8 go to EUC-JP.
TEST(GuessCharset, ReadsJapaneseTextAsItWasWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    Charset charset;
  };
  // テスト and 日本語 in each charset.
  const std::string tesutoUtf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
  // The second byte of each pair is below 0x80, which rules out EUC-JP, where both bytes of a kana
  // have the high bit set.
  const std::string tesutoCp932 = "\x83\x65\x83\x58\x83\x67";
  // JIS codes with the high bit set on both bytes: 25 46 becomes A5 C6. One more A5 leaves half a
  // character, and the guess falls back to Shift_JIS.
  const std::string tesutoEuc = "\xA5\xC6\xA5\xB9\xA5\xC8";
  const std::string nihongoCp932 = "\x93\xFA\x96\x7B\x8C\xEA";
  const std::string nihongoEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";
  const Case cases[] = {
      {"nothing", "", Charset::kUnlabelled},
      {"7-bit", "Re: [ml:00123] plain", Charset::kUnlabelled},
      {"an escape that designates nothing", "\x1B[31mred", Charset::kUnlabelled},
      {"UTF-8", "[SPAM] " + tesutoUtf8, Charset::kUtf8},
      {"UTF-8 with a broken sequence is not UTF-8", tesutoUtf8 + "\xE3(", Charset::kShiftJis},
      {"one 8-bit byte at the end is no UTF-8", "caf\xE9", Charset::kShiftJis},
      {"JIS escapes", "\x1B$B%F%9%H\x1B(B", Charset::kIso2022Jp},
      {"JIS X 0212 escape", "\x1B$(D\"7\x1B(B", Charset::kIso2022Jp},
      {"JIS escapes beside code page 932", "\x1B$B%F\x1B(B " + tesutoCp932, Charset::kIso2022Jp},
      {"code page 932 kana", "Re: " + tesutoCp932, Charset::kShiftJis},
      {"code page 932 kanji", nihongoCp932, Charset::kShiftJis},
      {"code page 932 half-width katakana, not UTF-8 for its first two", "\xC3\xBD\xC4",
       Charset::kShiftJis},
      {"half-width katakana that EUC-JP reads as well", "\xB1\xB2", Charset::kShiftJis},
      {"EUC-JP kana, valid code page 932 half-width text as well", "Re: " + tesutoEuc,
       Charset::kEucJp},
      {"EUC-JP kanji", nihongoEuc, Charset::kEucJp},
      {"EUC-JP with a kanji of JIS X 0212", tesutoEuc + "\x8F\xB0\xA9", Charset::kEucJp},
      {"EUC-JP with half-width katakana", nihongoEuc + "\x8E\xB1", Charset::kEucJp},
      {"EUC-JP cut in a character by the end is no EUC-JP", tesutoEuc + "\xA5", Charset::kShiftJis},
      {"EUC-JP of a row code page 932 lacks is no EUC-JP", tesutoEuc + "\xA9\xA1",
       Charset::kShiftJis},
      {"neither: code page 932 as the mailbox holds it", "\x80\x80", Charset::kShiftJis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuessCharset(c.bytes), c.charset) << c.name;
  }
}

}  // namespace
}  // namespace boxferry
