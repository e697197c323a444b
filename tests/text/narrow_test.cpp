#include "text/narrow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "double_byte_codes.h"

namespace boxferry {
namespace {

TEST(ToNarrow, MapsFullWidthToHalfWidth) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"ア", u"ｱ"},
      {u"ガ", u"ｶﾞ"},
      {u"パピプペポ", u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
      {u"ヴ", u"ｳﾞ"},
      {u"ァィゥェォッャュョ", u"ｧｨｩｪｫｯｬｭｮ"},
      {u"ヲン", u"ｦﾝ"},
      {u"ＡＢＣ１２３", u"ABC123"},
      {u"！＂＃＄％＆＇（）＊＋，－．／：；＜＝＞？＠［＼］＾＿｀｛｜｝～",
       u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
      {u"\u3000", u" "},
      {u"。「」、・ー", u"｡｢｣､･ｰ"},
      {u"‘’“”", u"''\"\""},
      {u"゛゜", u"ﾞﾟ"},
      {u"ヾ", u"ヽﾞ"},
      {u"￥￤", u"\\|"},
      // No half-width form, or one that code page 932 cannot hold.
      {u"漢字ひらがな", u"漢字ひらがな"},
      {u"【】", u"【】"},
      {u"ヵヶヮヰヱヽゔ", u"ヵヶヮヰヱヽゔ"},
      {u"←↑→↓│■○", u"←↑→↓│■○"},
      {u"￠￡￢￣", u"￠￡￢￣"},
      {u"abc ｱﾞ", u"abc ｱﾞ"},
      {u"", u""},
  };
  for (const auto& [text, narrow] : cases) EXPECT_EQ(ToNarrow(text), narrow);
}

struct AnsiCase {
  const char* name;
  std::string bytes;
  std::string narrow;
};

TEST(ToNarrowAnsi, ChangesOnlyCharactersWithANarrowForm) {
  const AnsiCase cases[] = {
      {"ascii", "plain text \\~", "plain text \\~"},
      {"katakana", "\x83\x41\x83\x4B", "\xB1\xB6\xDE"},  // アガ
      {"mixed",
       "a\x83\x41"
       "b\x8A\xBF",
       "a\xB1"
       "b\x8A\xBF"},
      {"fullwidth yen sign", "\x81\x8F", "\\"},
      {"fullwidth reverse solidus", "\x81\x5F", "\\"},
      {"voiced iteration mark", "\x81\x53", "\x81\x52\xDE"},
      {"broken bar, both duplicates", "\xEE\xFA\xFA\x55", "||"},
      {"fullwidth apostrophe, IBM row", "\xFA\x56", "'"},
      {"arrow without a code page 932 form", "\x81\xA9", "\x81\xA9"},
      {"lead byte completing a pair", "\x81\x81\x40", "=@"},
      // Duplicates that a decode and encode would rewrite keep their bytes.
      {"IBM roman numeral", "\xFA\x4A", "\xFA\x4A"},
      {"NEC selected kanji", "\xED\x40", "\xED\x40"},
      {"NEC selected not sign", "\xEE\xF9", "\xEE\xF9"},
      {"NEC row 13 approximately equal", "\x87\x90", "\x87\x90"},
      // Bytes that are not code page 932 text are kept as they are.
      {"single bytes outside the code page", "\x80\xA0\xFD\xFE\xFF", "\x80\xA0\xFD\xFE\xFF"},
      {"unassigned code", "\x85\x40\x83\x41", "\x85\x40\xB1"},
      {"lead byte before a non-trail", "\x83\x20\x83\x41", "\x83\x20\xB1"},
      {"lead byte before NUL", std::string("\x83\0\x83\x41", 4), std::string("\x83\0\xB1", 3)},
      {"lead byte at the end", "\x83\x41\x83", "\xB1\x83"},
  };
  for (const AnsiCase& c : cases) {
    EXPECT_EQ(ToNarrowAnsi(SystemCodePage(), c.bytes), c.narrow) << c.name;
  }
}

// The byte form agrees with ToNarrow on every double-byte character.
TEST(ToNarrowAnsi, AgreesWithToNarrowOnEveryCharacter) {
  const CodePage& codePage = SystemCodePage();
  int changed = 0;
  for (const std::string& bytes : AllDoubleByteCodes()) {
    const std::u16string text = codePage.ToUnicode(bytes);
    // An unassigned code decodes to the katakana middle dot, but is no text.
    const bool assigned = text != u"\u30FB" || bytes == "\x81\x45";
    const std::u16string narrow = assigned ? ToNarrow(text) : text;
    const std::string expected = narrow == text ? bytes : codePage.FromUnicode(narrow);
    if (narrow != text) ++changed;
    EXPECT_EQ(ToNarrowAnsi(codePage, bytes), expected) << Hex(bytes);
  }
  EXPECT_GT(changed, 190);
}

// A code page other than the system's gets a table of its own.
TEST(ToNarrowAnsi, WorksWithAnyCodePage932Object) {
  class Forwarding final : public CodePage {
   public:
    std::u16string ToUnicode(std::string_view bytes) const override {
      return SystemCodePage().ToUnicode(bytes);
    }
    std::string FromUnicode(std::u16string_view text) const override {
      return SystemCodePage().FromUnicode(text);
    }
  };
  const Forwarding codePage;
  EXPECT_EQ(ToNarrowAnsi(codePage, "\x83\x4B\xFA\x4A"), "\xB6\xDE\xFA\x4A");
}

}  // namespace
}  // namespace boxferry
