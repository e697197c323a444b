#include "cli/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "host/language.h"

namespace boxferry {
namespace {

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty decides,
// as POSIX orders them; only a name starting with "ja" is Japanese.
TEST(Language, TheFirstLocaleVariableSetDecides) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {"", "", "", Language::kEnglish},
      {"", "", "ja_JP.UTF-8", Language::kJapanese},
      {"", "", "ja", Language::kJapanese},
      {"C", "", "ja_JP.UTF-8", Language::kEnglish},
      {"", "C", "ja_JP.UTF-8", Language::kEnglish},
      {"ja_JP.UTF-8", "C", "C", Language::kJapanese},
      {"", "ja_JP.eucJP", "en_US.UTF-8", Language::kJapanese},
      {"", "", "en_US.UTF-8", Language::kEnglish},
      {"", "", "jv_ID", Language::kEnglish},
      {"POSIX", "", "", Language::kEnglish},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
        << c.lcAll << " / " << c.lcMessages << " / " << c.lang;
  }
}

// Every message has its text in both languages, each with the blanks the
// other fills: a row left untranslated, or one that drops a blank, shows.
TEST(Messages, EveryMessageSpeaksBothLanguagesWithTheSameBlanks) {
  const Messages english(Language::kEnglish);
  const Messages japanese(Language::kJapanese);
  for (int i = 0; i < static_cast<int>(Text::kCount); ++i) {
    const auto id = static_cast<Text>(i);
    const std::u16string en = english(id);
    const std::u16string ja = japanese(id);
    if (id == Text::kRefusalWindows) continue;  // Windows refuses nothing there
    EXPECT_FALSE(en.empty()) << i;
    EXPECT_FALSE(ja.empty()) << i;
    // A message with blanks comes out shorter blank than filled with "#".
    const std::u16string filledEn = english(id, {u"#1#", u"#2#", u"#3#", u"#4#"});
    const std::u16string filledJa = japanese(id, {u"#1#", u"#2#", u"#3#", u"#4#"});
    for (const char16_t* blank : {u"#1#", u"#2#", u"#3#", u"#4#"}) {
      EXPECT_EQ(filledEn.find(blank) != filledEn.npos, filledJa.find(blank) != filledJa.npos)
          << i << " " << static_cast<char>(blank[1]);
    }
    if (id == Text::kUsage) continue;
    EXPECT_EQ(en.find(u'\n') == en.npos, ja.find(u'\n') == ja.npos) << i;
  }
  EXPECT_EQ(english.Count(1, Text::kMemoOne, Text::kMemosMany), u"1 memo");
  EXPECT_EQ(english.Count(2, Text::kMemoOne, Text::kMemosMany), u"2 memos");
  EXPECT_EQ(japanese.Count(2, Text::kMemoOne, Text::kMemosMany), u"メモ 2 件");
  EXPECT_EQ(japanese.Error(Text::kNeedsValue, {u"--becky"}),
            u"boxferry-convert: --becky には値が必要です (--help で使い方を表示します)");
}

}  // namespace
}  // namespace boxferry
