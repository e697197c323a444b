// The memo files that a slot's folder is cleared of: names ending in ".txt",
// in any case, on both platforms' file systems.
#pragma once

#include <string_view>

namespace boxferry {

template <typename Char>
constexpr bool EndsWithTxt(std::basic_string_view<Char> name) {
  if (name.size() < 4) return false;
  const std::basic_string_view<Char> suffix = name.substr(name.size() - 4);
  auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c; };
  return suffix[0] == '.' && lower(suffix[1]) == 't' && lower(suffix[2]) == 'x' &&
         lower(suffix[3]) == 't';
}

}  // namespace boxferry
