// The guess of the charset of unlabelled Japanese text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/charset.h"
#include "text/charset_guess.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace boxferry {
namespace {

// Each row goes through GuessCharset alone, and several hold bytes that are valid in more than one
// charset, so the table fixes which reading wins. Being valid EUC-JP is not enough: B1 B2 is a
// EUC-JP pair and still counts as Shift_JIS, while the six bytes of tesutoEuc count as EUC-JP.
// UTF-8 needs the whole text to be well formed: C3 BD is a good sequence, but the C4 after it
// lacks its continuation byte.
TEST(GuessCharset, ReadsJapaneseTextAsItWasWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    Charset charset;
  };
  // テスト and 日本語 in each charset.
  const std::string tesutoUtf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
  // The trail bytes 0x65, 0x58 and 0x67 are the ASCII letters e, X and g, so only half of these
  // bytes have the high bit set.
  const std::string tesutoCp932 = "\x83\x65\x83\x58\x83\x67";
  const std::string tesutoEuc = "\xA5\xC6\xA5\xB9\xA5\xC8";
  const std::string nihongoCp932 = "\x93\xFA\x96\x7B\x8C\xEA";
  const std::string nihongoEuc = "\xC6\xFC\xCB\xDC\xB8\xEC";
  const Case cases[] = {
      {"nothing", "", Charset::kUnlabelled},
      {"7-bit", "Re: [ml:00123] plain", Charset::kUnlabelled},
      {"an escape that designates nothing", "\x1B[31mred", Charset::kUnlabelled},
      {"UTF-8", "[SPAM] " + tesutoUtf8, Charset::kUtf8},
      {"UTF-8 with a broken sequence is not UTF-8", tesutoUtf8 + "\xE3(", Charset::kShiftJis},
      {"one 8-bit byte at the end is no UTF-8", "caf\xE9", Charset::kWindows1252},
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
      {"neither: windows-1252", "\x80\x80", Charset::kWindows1252},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuessCharset(c.bytes), c.charset) << c.name;
  }
}

// Code page 932 text as EUC-JP or as ISO-2022-JP: each double-byte code by
// its JIS row and cell; ASCII as it is.
std::string FromCp932(std::string_view cp932, bool jis) {
  std::string out;
  // Set after a double-byte code and cleared by a single byte. An escape is written only on a
  // change, so a run of kanji gets one pair of escapes.
  bool inJis = false;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const auto lead = static_cast<unsigned char>(cp932[i]);
    // Half-width katakana, 0xA1-0xDF, are no lead bytes either and would be copied as they are,
    // which fits neither output, so the input must hold none.
    if (!IsLeadByte932(lead)) {
      if (jis && inJis) out += "\x1B(B";
      inJis = false;
      out += cp932[i];
      continue;
    }
    const auto trail = static_cast<unsigned char>(cp932[++i]);
    // A lead byte covers two rows of 94 cells, the second from trail byte 0x9F on. For テ, 83 65,
    // the row is (0x83 - 0x81) * 2 = 4 and the cell 0x65 - 0x40 = 0x25, which gives 25 46 in JIS
    // and A5 C6 in EUC-JP. Subtracting 0xC1 makes 0xE0 follow directly on 0x9F. Leads above 0xEF
    // would fall outside the 94 rows.
    const unsigned row = (lead < 0xA0 ? lead - 0x81u : lead - 0xC1u) * 2 + (trail >= 0x9F ? 1 : 0);
    // 0x7F is no trail byte, so those above it count one less: 0x7E is cell 62 and 0x80 is cell
    // 63.
    const unsigned cell = trail >= 0x9F ? trail - 0x9Fu : trail - (trail > 0x7F ? 0x41u : 0x40u);
    if (jis && !inJis) out += "\x1B$B";
    inJis = true;
    const unsigned high = jis ? 0 : 0x80;
    out += static_cast<char>((row + 0x21) | high);
    out += static_cast<char>((cell + 0x21) | high);
  }
  if (jis && inJis) out += "\x1B(B";
  return out;
}

// Latin text in 8-bit reads as windows-1252, Japanese text as it was written:
// raw subjects, attachment names and first body lines of both kinds.
TEST(GuessCharset, TellsLatinTextFromJapanese) {
  // Each text needs at least one double-byte character: pure ASCII would be the same bytes in all
  // four encodings and be guessed as unlabelled.
  const std::u16string_view japanese[] = {
      u"【重要】パスワード変更のお願い",
      u"Re: 明日の打ち合わせについて",
      u"見積書_2024年3月.pdf",
      u"お世話になっております。山田です。",
      u"━━━━━━━━ お知らせ ━━━━━━━━",
      u"■■ メールマガジン 第12号 ■■",
      u"PC版マニュアル.pdf",
      u"Windows用ソフトの件",
      u"3月10日(金) 定例会",
      u"★SALE★",
      u"Fwd: 資料",
  };
  for (const std::u16string_view text : japanese) {
    const std::string cp932 = SystemCodePage().FromUnicode(text);
    const std::string shown = Utf8FromUtf16(text);
    EXPECT_EQ(GuessCharset(cp932), Charset::kShiftJis) << shown;
    EXPECT_EQ(GuessCharset(FromCp932(cp932, false)), Charset::kEucJp) << shown;
    EXPECT_EQ(GuessCharset(Utf8FromUtf16(text)), Charset::kUtf8) << shown;
    EXPECT_EQ(GuessCharset(FromCp932(cp932, true)), Charset::kIso2022Jp) << shown;
  }
  struct Case {
    const char* what;
    std::string bytes;
    Charset charset;
  };
  // A valid double-byte code does not settle it beside Latin letters: E4 6E in the "l\xE4nger" row
  // is a kanji and the row is still windows-1252, while テ, 83 65, between two letters stays
  // Shift_JIS. Literals are split where the next letter is a hex digit, which would otherwise
  // become part of the \x escape.
  const Case cases[] = {
      {"a lone kanji after a letter", SystemCodePage().FromUnicode(u"A社"), Charset::kShiftJis},
      {"a kanji after a name, its trail byte a letter", SystemCodePage().FromUnicode(u"Tanaka様"),
       Charset::kShiftJis},
      {"a lone kana between letters", SystemCodePage().FromUnicode(u"AテB"), Charset::kShiftJis},
      {"a rule of box drawing", SystemCodePage().FromUnicode(u"━━━━━━━━"), Charset::kShiftJis},
      {"half-width katakana", "\xB6\xC0\xB6\xC5 \xC3\xBD\xC4", Charset::kShiftJis},
      {"a carrier's pictograph among Japanese",
       SystemCodePage().FromUnicode(u"今日は") + "\xF8\x9F", Charset::kShiftJis},
      {"a user-defined code eats a letter", "Fr\xF6sche", Charset::kWindows1252},
      {"a lone kanji between letters", "l\xE4nger", Charset::kWindows1252},
      {"an apostrophe before a letter", "I don\x92t know", Charset::kWindows1252},
      {"an opening quotation mark cut from its close", "He wrote: \x93Hello",
       Charset::kWindows1252},
      {"quotation marks", "\x93Hello\x94 world", Charset::kWindows1252},
      {"an accent inside a word", "S\xE3o Paulo", Charset::kWindows1252},
      {"accents at the ends of words", "R\xE9sum\xE9 2024.pdf", Charset::kWindows1252},
      {"a capital with an accent", "\xC4pfel und Birnen", Charset::kWindows1252},
      {"German",
       "Re: Gr\xFC\xDF"
       "e aus M\xFCnchen",
       Charset::kWindows1252},
      {"French",
       "cr\xE8me br\xFBl\xE9"
       "e",
       Charset::kWindows1252},
      {"Spanish",
       "Ma\xF1"
       "ana en Espa\xF1"
       "a",
       Charset::kWindows1252},
      {"the euro sign", "50 \x80", Charset::kWindows1252},
  };
  for (const Case& c : cases) EXPECT_EQ(GuessCharset(c.bytes), c.charset) << c.what;
}

}  // namespace
}  // namespace boxferry
