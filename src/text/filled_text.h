// Message patterns with numbered blanks, so that one message may order its
// parts as its language wants them: "{1} のメモ {2} 件の後", "after {2} memos
// of {1}".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace boxferry {

// pattern with each {n} (n one digit, 1 to 9) replaced by the n-th fill;
// a blank without a fill stays empty.
inline std::u16string FilledText(std::u16string_view pattern,
                                 std::initializer_list<std::u16string_view> fills) {
  std::u16string text;
  text.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'{' && i + 2 < pattern.size() && pattern[i + 2] == u'}' &&
        pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
      const size_t n = static_cast<size_t>(pattern[i + 1] - u'1');
      if (n < fills.size()) text += *(fills.begin() + n);
      i += 2;
      continue;
    }
    text += pattern[i];
  }
  return text;
}

}  // namespace boxferry
