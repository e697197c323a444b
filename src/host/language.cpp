/*
 * Picks the message language from the first nonempty locale name: LC_ALL "C" gives English even
 * when LANG is "ja_JP.UTF-8".
 */
#include "host/language.h"

namespace boxferry {

Language LanguageOfLocale(std::string_view lcAll, std::string_view lcMessages,
                          std::string_view lang) {
  for (std::string_view name : {lcAll, lcMessages, lang}) {
    if (name.empty()) continue;
    return name.starts_with("ja") ? Language::kJapanese : Language::kEnglish;
  }
  return Language::kEnglish;
}

}  // namespace boxferry
