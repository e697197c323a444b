/*
 * Checks how a memo's file name is made from its number, its date and subject lines and the title
 * options, without converting a mailbox. Tables of cases go first to MakeMemoTitle, which gives a
 * title filled to a fixed width in code page 932 bytes or an empty string when it fails, and then
 * to MemoPaths, which turns titles into a path and a fallback. The local WithOptions makes the
 * settings of each case, and a test then changes the title width or the decoding option where it
 * needs to.
 */
#include "conversion/memo_title.h"

#include <gtest/gtest.h>

#include <string>

#include "text/tools.h"

namespace boxferry {
namespace {

// Option sets by the initials of options.hdDate, options.hdTime, options.hdAnk, options.hdSpc.
enum Options : unsigned { kNone = 0, kDate = 1, kTime = 2, kAnk = 4, kSpc = 8, kAll = 15 };

// A set bit becomes -1 in its option and a clear one 0; everything else, the title width among it,
// keeps the value that CurrentSettings starts with. The tests below count on that width being 40.
CurrentSettings WithOptions(unsigned options) {
  CurrentSettings settings;
  settings.options.hdDate = (options & kDate) ? -1 : 0;
  settings.options.hdTime = (options & kTime) ? -1 : 0;
  settings.options.hdAnk = (options & kAnk) ? -1 : 0;
  settings.options.hdSpc = (options & kSpc) ? -1 : 0;
  return settings;
}

// The count is in repeats, not bytes: 20 of あ take 40 bytes in code page 932.
std::u16string Repeat(std::u16string_view text, size_t count) {
  std::u16string result;
  for (size_t k = 0; k < count; ++k) result += text;
  return result;
}

constexpr char16_t kDateLine[] = u"Date: 18 Aug 2000 05:47:32 +0900";

// The date and subject are whole header lines with their field names. The bytes of title and fill
// add up to 40: "001 08.18 0547 Retest" has 21, so its fill is 19.
struct TitleCase {
  int32_t count;
  std::u16string date;
  std::u16string subject;
  unsigned options;
  std::u16string title;  // up to its last non-space character; "" for a failure
  size_t fill;
};

TEST(MakeMemoTitle, BuildsTheTitleTable) {
  // The time goes by position, the first two characters and the fourth and fifth: 05:47:32 gives
  // 0547 and 5:07:09 gives 5:7:. A weekday moves the words along, so 2000 is read as the time and
  // gives 200. After "1000 ", 35 letters just fit, while 40 without a date or time make the title
  // fail.
  const TitleCase cases[] = {
      {1, kDateLine, u"Subject: Re: test", kAll, u"001 08.18 0547 Retest", 19},
      {1, kDateLine, u"Subject: Re: test", kNone, u"001 Re test", 29},
      {12, u"Date: Fri, 18 Aug 2000 05:47:32 +0900", u"Subject: Meeting", kDate | kTime,
       u"012 200 Meeting", 25},
      {3, kDateLine, u"Subject: 来週の定例会議の日程変更についてのお知らせ", kDate | kTime,
       u"003 08.18 0547 来週の定例会議の日程変更", 1},
      {4, u"", u"Subject: Re: test", kDate | kTime, u"004  Re test", 28},
      {7, u"Date: 3 aug 2000 23:05:00 +0900", u"Subject: x", kDate | kTime, u"007 08.03 2305 x",
       24},
      {6, kDateLine, u"", kDate, u"006 08.18", 31},
      {2, kDateLine, u"Subject: ＡＢＣ　アイウ ガ", kAnk, u"002 ABC ｱｲｳ ｶﾞ", 26},
      {2, kDateLine, u"Subject: ＡＢＣ　アイウ ガ", kAnk | kSpc, u"002 ABCｱｲｳｶﾞ", 28},
      {5, kDateLine, u"Subject: Re: [info] a/b test?", kNone, u"005 Re [info] ab test", 19},
      {10, kDateLine, u"Subject: 件名：テスト／確認？", kNone, u"010 件名：テスト／確認？", 16},
      {10, kDateLine, u"Subject: 件名：テスト／確認？", kAnk, u"010 件名ﾃｽﾄ確認", 25},
      {1000, kDateLine, u"Subject: Re: test", kNone, u"1000 Re test", 28},
      {1000, kDateLine, u"Subject: " + Repeat(u"a", 35), kNone, u"1000 " + Repeat(u"a", 35), 0},
      {1000, kDateLine, u"Subject: " + Repeat(u"a", 40), kNone, u"", 0},
      {1000, kDateLine, u"Subject: " + Repeat(u"あ", 20), kTime, u"1000 0547 " + Repeat(u"あ", 15),
       0},
      {999, kDateLine, u"Subject: " + Repeat(u"a", 40), kDate | kTime,
       u"999 08.18 0547 " + Repeat(u"a", 25), 0},
      {8, u"Date: 2000 Aug 18 05:47:32", u"Subject: abc", kDate, u"008 08.2000 abc", 25},
      {8, u"Date: 2000 Aug 18 05:47:32", u"Subject: " + Repeat(u"a", 30), kDate, u"", 0},
      // A few more edges.
      {1, kDateLine, u"Subject: :/ ?", kSpc, u"001", 37},
      {1, kDateLine, u"Subject", kNone, u"001", 37},
      {1, kDateLine, u"Subject:", kNone, u"001", 37},
      {1, kDateLine, u"Subject:\tx", kNone, u"001 \tx", 34},
      {1, u"Date: 18 Aug 2000 5:07:09 +0900", u"Subject: x", kTime, u"001 5:7: x", 30},
      {1, u"Date:18 Aug 2000 05:47:32 +0900", u"Subject: x", kDate, u"001 x", 35},
      {1, u"Date: -5 Aug 2000 05:47:32", u"Subject: x", kDate, u"001 08.-05 x", 28},
      {1, u"Date: 123 Aug 2000 05:47:32", u"Subject: x", kDate, u"001 08.123 x", 28},
      {1, u"Date: 7th Aug 2000 05:47:32", u"Subject: x", kDate, u"001 08.07 x", 29},
      {1, u"Date: x Aug 2000 05:47:32", u"Subject: x", kDate, u"001 08.00 x", 29},
      {1, u"Date: 18 August 2000 05:47:32", u"Subject: x", kDate, u"001 x", 35},
      {1, kDateLine, u"Subject: \u3000ａ\u3000", kAnk, u"001  a", 34},  // not trimmed, narrowed
      {1, kDateLine, u"Subject: \u3000ａ\u3000", kSpc, u"001 ａ", 34},  // deleted
  };
  for (const TitleCase& c : cases) {
    const std::u16string title =
        MakeMemoTitle(WithOptions(c.options), SystemCodePage(), c.count, c.date, c.subject);
    // An empty title stands for failure, so no fill is added and the fill of such a row has no
    // effect.
    const std::u16string expected = c.title.empty() ? u"" : c.title + std::u16string(c.fill, u' ');
    EXPECT_EQ(title, expected) << "count " << c.count << ", options " << c.options;
    if (!title.empty()) {
      // Measures the title itself, which also catches a row whose title and fill do not add up to
      // 40 bytes.
      EXPECT_EQ(AnsiByteLen(SystemCodePage(), title), 40);
    }
  }
}

TEST(MakeMemoTitle, FollowsTheTitleWidth) {
  CurrentSettings settings = WithOptions(kNone);
  settings.titleWidth = 10;
  // "001 " takes 4 of the 10 bytes, so six letters of the subject remain and no fill is needed.
  EXPECT_EQ(MakeMemoTitle(settings, SystemCodePage(), 1, kDateLine, u"Subject: abcdefgh"),
            u"001 abcdef");
  settings.titleWidth = 3;  // the number alone is one byte too long
  EXPECT_EQ(MakeMemoTitle(settings, SystemCodePage(), 1, kDateLine, u"Subject: a"), u"");
}

// The memo's path and fallback: the number alone names a memo whose title
// failed or holds what a file name may not, and is the fallback of every
// other; MIME title lines are decoded only when the settings read MIME mail.
TEST(MemoPaths, NameTheMemoOrItsNumber) {
  struct Case {
    int32_t number;
    std::string subject, date;  // code page 932 bytes, as sent
    unsigned options;
    int16_t decode;
    std::u16string path, fallback;
  };
  // "001 Re test" takes 11 bytes, and 29 spaces bring it to 40.
  const std::u16string fill10(29, u' ');
  const Case cases[] = {
      {1, "Subject: Re: test", "", kNone, 0, u"D\\001 Re test" + fill10 + u".txt", u"D\\001.txt"},
      // A failed title: the number alone, with no fallback.
      {1000, "Subject: " + std::string(40, 'a'), "", kNone, 0, u"D\\1000.txt", u""},
      // A separator in the time part would name a sub-folder.
      {2, "Subject: x", "Date: 18 Aug 2000 0/:4", kTime, 0, u"D\\002.txt", u""},
      {3, "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "", kNone, -1,
       u"D\\003 テスト" + std::u16string(30, u' ') + u".txt", u"D\\003.txt"},
      {3, "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "", kNone, 0,
       u"D\\003 =ISO-2022-JPBGyRCJUYlOSVIGyhC=" + std::u16string(6, u' ') + u".txt", u"D\\003.txt"},
  };
  for (const Case& c : cases) {
    CurrentSettings settings = WithOptions(c.options);
    settings.options.decode = c.decode;
    // The folder is passed with its closing backslash, and the expected paths follow it directly
    // with the title or number.
    const MemoName name =
        MemoPaths(settings, SystemCodePage(), u"D\\", c.number, c.subject, c.date);
    EXPECT_EQ(name.path, c.path) << c.number << " " << c.subject;
    // An empty fallback is itself a result: it is expected where the path is already the number
    // alone.
    EXPECT_EQ(name.fallback, c.fallback) << c.number << " " << c.subject;
  }
}

}  // namespace
}  // namespace boxferry
