// The system code page 932 converter: the decoding of bytes that are not
// text, the choice among duplicate codes, and characters the code page lacks.
#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"
#include "double_byte_codes.h"

namespace boxferry {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};

TEST(CodePage, DecodesAsWindowsDoes) {
  const DecodeCase cases[] = {
      {"ascii and half-width katakana", "a\\~\xB1\xDF", u"a\\~ｱﾟ"},
      {"kanji and kana", "\x8A\xBF\x82\xA0\x83\x41", u"漢あア"},
      {"fullwidth backslash and tilde", "\x81\x5F\x81\x60", u"\uFF3C\uFF5E"},
      {"NEC row 13 and its IBM duplicate", "\x87\x54\xFA\x4A", u"\u2160\u2160"},
      {"user-defined area", "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
      {"single bytes outside the code page", "\x80\xA0\xFD\xFE\xFF",
       u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
      {"unassigned double-byte code", "\x85\x40", u"\u30FB"},
      {"lead byte and a byte that is no trail",
       "\x81\x20"
       "a",
       u"\u30FBa"},
      {"lead byte before NUL", std::string("\x81\0a", 3), std::u16string(u"\u30FB\0a", 3)},
      {"lead byte at the end", "a\x81", u"a\u30FB"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(SystemCodePage().ToUnicode(c.bytes), c.text) << c.name;
  }
}

struct EncodeCase {
  const char* name;
  std::u16string text;
  std::string bytes;
};

TEST(CodePage, EncodesAsWindowsDoes) {
  const EncodeCase cases[] = {
      {"ascii and half-width katakana", u"a\\ｱ", "a\\\xB1"},
      {"approximately equal: JIS row, not NEC row 13", u"\u2252", "\x81\xE0"},
      {"roman numeral one: NEC row 13, not IBM", u"\u2160", "\x87\x54"},
      {"small roman numeral one: IBM, not NEC selected", u"\u2170", "\xFA\x40"},
      {"IBM kanji: IBM, not NEC selected", u"\u7E8A", "\xFA\x5C"},
      {"not sign: JIS row", u"\uFFE2", "\x81\xCA"},
      {"katakana middle dot has its own code", u"\u30FB", "\x81\x45"},
      {"single bytes outside the code page", u"\u0080\uF8F0\uF8F3", "\x80\xA0\xFF"},
      {"no best fit for latin letters or the yen sign", u"é\u00A5", "??"},
      {"one question mark per unit of a surrogate pair", u"\U0001F600", "??"},
      {"lone surrogate",
       u"a\xD800"
       "b",
       "a?b"},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(SystemCodePage().FromUnicode(c.text), c.bytes) << c.name;
  }
}

// Every double-byte code that names a character decodes and encodes back to a
// code of the same character; the first code of a pair of duplicates keeps it.
TEST(CodePage, EveryDoubleByteCharacterRoundTrips) {
  const CodePage& codePage = SystemCodePage();
  int characters = 0;
  for (const std::string& bytes : AllDoubleByteCodes()) {
    const std::u16string text = codePage.ToUnicode(bytes);
    ASSERT_EQ(text.size(), 1u) << Hex(bytes);
    if (text[0] == u'\u30FB' && bytes != "\x81\x45") continue;  // unassigned
    ++characters;
    const std::string encoded = codePage.FromUnicode(text);
    EXPECT_EQ(encoded.size(), 2u) << Hex(bytes);
    EXPECT_EQ(codePage.ToUnicode(encoded), text) << Hex(bytes);
  }
  // JIS X 0208, NEC row 13, the IBM rows and the user-defined area.
  EXPECT_GT(characters, 8000);
}

// The table of assigned codes that the charset converters check against is
// the code page's own: a code names a character exactly when it does not
// decode to the default character.
TEST(CodePage, AssignedCodesAreTheOnesThatDecode) {
  const CodePage& codePage = SystemCodePage();
  for (const std::string& bytes : AllDoubleByteCodes()) {
    const bool decodes = bytes == "\x81\x45" || codePage.ToUnicode(bytes) != u"\u30FB";
    EXPECT_EQ(IsAssignedCode932(static_cast<unsigned char>(bytes[0]),
                                static_cast<unsigned char>(bytes[1])),
              decodes)
        << Hex(bytes);
  }
}

}  // namespace
}  // namespace boxferry
