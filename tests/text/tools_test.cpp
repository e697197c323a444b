/*
 * Checks the trimming, byte counting, byte-limited cutting, token walking and character replacing
 * functions against tables of input and expected output. The tables hold UTF-16 text, while byte
 * lengths are counted in the code page that Cp returns: ASCII and half-width katakana take one
 * byte, kanji two. Start and position values count UTF-16 units from 1. The last test runs some of
 * these functions on text tens of thousands of characters long.
 */
#include "text/tools.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace boxferry {
namespace {

const CodePage& Cp() { return SystemCodePage(); }

// Only U+0020 counts as a space: U+3000 and tabs at the ends must survive. TrimRight follows the
// same rule but leaves leading spaces alone.
TEST(Trim, RemovesOnlyTheSpace) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"  a b  ", u"a b"}, {u"   ", u""}, {u"", u""}, {u"\u3000a\u3000", u"\u3000a\u3000"},
      {u"\ta\t", u"\ta\t"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(Trim(text), trimmed);
  EXPECT_EQ(TrimRight(u"  a  "), u"  a");
  EXPECT_EQ(TrimRight(u"a\u3000 "), u"a\u3000");
  EXPECT_EQ(TrimRight(u"  "), u"");
}

TEST(AnsiByteLen, CountsCodePageBytes) {
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"", 0},           {u"abc", 3},    {u"アイウ", 6}, {u"ｱｲｳ", 3},
      {u"A漢", 3},        {u"\u3000", 2}, {u"é", 1},  // lacking: one "?"
      {u"\U0001F600", 2},                             // a surrogate pair: one "?" for each unit
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(AnsiByteLen(Cp(), text), bytes);
}

// The start counts characters, the budget bytes. In the first case 漢字 takes 4 of the 5 bytes and か
// would make 6, so the cut falls before it. A surrogate pair can be split: with budget 3, 漢 takes
// 2 bytes and the high surrogate the last one.
TEST(MidAnsiBytes, CutsWholeCharactersToTheBudget) {
  struct Case {
    std::u16string text;
    int32_t start;
    int32_t budget;
    std::u16string result;
  };
  const Case cases[] = {
      {u"漢字かな", 1, 5, u"漢字"},  // one byte short of the budget
      {u"a漢b", 2, 2, u"漢"},
      {u"abc", 4, 10, u""},
      {u"abc", 1, 0, u""},
      {u"abc", 1, -5, u""},
      {u"ab漢c", 1, 3, u"ab"},  // the first misfit ends it, though "c" would fit
      {u"abc", 1, 3, u"abc"},
      {u"ｱｲｳｴ", 2, 2, u"ｲｳ"},
      // Runs of double-byte characters, characters that code page 932 lacks
      // ("?", one byte) and surrogates, each of which counts on its own.
      {u"漢éé字", 1, 4, u"漢éé"},
      {u"é漢", 1, 2, u"é"},
      {u"ｱ漢字ｲ", 1, 5, u"ｱ漢字"},
      {u"漢\U0001F600字", 1, 4, u"漢\U0001F600"},
      {u"漢\U0001F600字", 1, 3, u"漢\xD83D"},
      {u"abc", 0, 10, u""},  // start below 1 fails
      {u"abc", -1, 10, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MidAnsiBytes(Cp(), c.text, c.start, c.budget), c.result)
        << "start " << c.start << " budget " << c.budget;
  }
}

// The position is both input and output. After a token it stands one past the delimiter; a last
// token without one moves it as if a delimiter followed, so c in "a,b,,c" (6 characters) gives 8.
// Further calls return empty text and leave it there.
TEST(GetToken, WalksTokensWithOnePosition) {
  struct Step {
    std::u16string token;
    int32_t position;
  };
  const std::pair<std::u16string, std::vector<Step>> walks[] = {
      {u"a,b,,c", {{u"a", 3}, {u"b", 5}, {u"", 6}, {u"c", 8}, {u"", 8}}},
      {u"a,", {{u"a", 3}, {u"", 3}}},  // nothing after a final delimiter
  };
  for (const auto& [text, steps] : walks) {
    int32_t position = 1;
    for (const Step& step : steps) {
      EXPECT_EQ(GetToken(text, position, u","), step.token) << "in " << steps.size();
      EXPECT_EQ(position, step.position);
    }
  }

  const std::u16string date = u"Date: 18 Aug 2000 05:47:32 +0900";
  int32_t position = 1;
  std::vector<std::u16string> tokens;
  for (int k = 0; k < 8; ++k) tokens.push_back(GetToken(date, position, u" "));
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"Date:", u"18", u"Aug", u"2000", u"05:47:32",
                                                 u"+0900", u"", u""}));
  // The text has 32 characters, so the sixth token leaves 32 + 2 = 34 and the two extra calls do
  // not move it.
  EXPECT_EQ(position, 34);
}

// A position below 1 counts as 1. "Subject" and "Subject: x" both end at 9, so the position alone
// does not tell whether a delimiter was found.
TEST(GetToken, SingleCalls) {
  struct Case {
    std::u16string text;
    int32_t position;
    std::u16string delimiter;
    std::u16string token;
    int32_t positionAfter;
  };
  const Case cases[] = {
      {u"abc", 5, u",", u"", 5},
      {u"abc", -3, u",", u"abc", 5},
      {u"abc", 0, u",", u"abc", 5},
      {u":", 1, u":", u"", 2},
      {u"", 1, u":", u"", 1},
      {u"Subject", 1, u":", u"Subject", 9},
      {u"Subject: x", 1, u":", u"Subject", 9},
      {u"a：b:c", 1, u":", u"a：b", 5},  // a full-width colon is another character
      {u"aAb", 1, u"a", u"", 2},
      {u"aAb", 2, u"a", u"Ab", 5},  // case-sensitive
      {std::u16string(u"C:\\x\0\0\0", 7), 1, std::u16string(1, u'\0'), u"C:\\x", 6},
      {u"a,b", 1, u"", u"a,b", 5},    // no delimiter matches nothing
      {u"a,b", 1, u",b", u"a,b", 5},  // nor does a longer one
  };
  for (const Case& c : cases) {
    int32_t position = c.position;
    EXPECT_EQ(GetToken(c.text, position, c.delimiter), c.token) << "position " << c.position;
    EXPECT_EQ(position, c.positionAfter) << "position " << c.position;
  }
}

// The replacement is trimmed first and used only if a single one-byte character remains; otherwise
// the forbidden characters are just removed.
TEST(RemoveFileNameChars, ReplacesForbiddenCharacters) {
  struct Case {
    std::u16string text;
    std::u16string replacement;
    std::u16string result;
  };
  const Case cases[] = {
      {u"a:b/c?", u"", u"abc"},
      {u"a:b", u"_", u"a_b"},
      {u"a:b", u" _ ", u"a_b"},
      {u"a:b", u"__", u"ab"},
      {u"a:b", u"＿", u"ab"},  // a double-byte replacement does not count
      {u"a:b", u"ｰ", u"aｰb"},  // a half-width katakana does
      {u"a:b", u"   ", u"ab"},
      {u"a：b", u"", u"a：b"},
      {u"\\/:,;*?\"><|", u"-", u"-----------"},
      {u"a\tb.c'd", u"", u"a\tb.c'd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemoveFileNameChars(Cp(), c.text, c.replacement), c.result);
  }
}

// A find text that is not exactly one character, or a replacement longer than one, leaves the text
// unchanged.
TEST(ReplaceChar, ReplacesOneCharacterByAtMostOne) {
  struct Case {
    std::u16string text;
    std::u16string find;
    std::u16string replacement;
    std::u16string result;
  };
  const Case cases[] = {
      {u"a b c", u" ", u"", u"abc"}, {u"aAa", u"a", u"x", u"xAx"},
      {u"a b", u"ab", u"", u"a b"},  {u"a b", u" ", u"xy", u"a b"},
      {u"a b", u"", u"x", u"a b"},   {u"全角\u3000空白", u"\u3000", u"", u"全角空白"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceChar(c.text, c.find, c.replacement), c.result);
  }
}

// Text of any length is processed: a limit would let forbidden characters
// through into a file name.
TEST(LongText, IsProcessedWhateverItsLength) {
  // The lengths lie just below, at and above 32767, the largest signed 16-bit value.
  for (const size_t length : {32766u, 32767u, 40000u}) {
    std::u16string text(length, u'a');
    // With one removable character at each end, each function must shorten the text by exactly
    // one.
    text[0] = u'/';
    text[length - 1] = u' ';
    const std::u16string cleaned = RemoveFileNameChars(Cp(), text, u"");
    EXPECT_EQ(cleaned.size(), length - 1) << length;
    EXPECT_EQ(cleaned.find(u'/'), std::u16string::npos) << length;
    const std::u16string replaced = ReplaceChar(text, u" ", u"");
    EXPECT_EQ(replaced.size(), length - 1) << length;
    EXPECT_EQ(AnsiByteLen(Cp(), text), static_cast<int32_t>(length));
  }
}

}  // namespace
}  // namespace boxferry
