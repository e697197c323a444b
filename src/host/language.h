// The language a user reads: what the command line writes its messages in.
#pragma once

#include <string_view>

namespace boxferry {

enum class Language { kEnglish, kJapanese };

// The language of the locale variables as POSIX orders them: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty names the locale;
// Japanese when that name starts with "ja" (ja_JP.UTF-8, ja), else English
// (C, POSIX, en_US.UTF-8, none at all).
Language LanguageOfLocale(std::string_view lcAll, std::string_view lcMessages,
                          std::string_view lang);

}  // namespace boxferry
