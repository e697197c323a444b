// The names that a slot's folder is cleared of: memo files, ending in ".txt"
// in any case, and this program's own temporary files, on both platforms'
// file systems.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/decimal.h"

namespace boxferry {

template <typename Char>
constexpr bool EndsWithTxt(std::basic_string_view<Char> name) {
  if (name.size() < 4) return false;
  const std::basic_string_view<Char> suffix = name.substr(name.size() - 4);
  auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c; };
  return suffix[0] == '.' && lower(suffix[1]) == 't' && lower(suffix[2]) == 'x' &&
         lower(suffix[3]) == 't';
}

// A file of this program's own on its way to another name (a memo before its
// close): "~boxferry-" process "-" number ".tmp". It does not end in ".txt",
// so infoCarry Manager never reads one.
inline std::u16string TemporaryName(uint64_t process, uint64_t number) {
  return u"~boxferry-" + Decimal(static_cast<int64_t>(process)) + u"-" +
         Decimal(static_cast<int64_t>(number)) + u".tmp";
}

// True for exactly the names TemporaryName makes, so no other program's file
// is taken for one.
template <typename Char>
constexpr bool IsTemporaryName(std::basic_string_view<Char> name) {
  constexpr std::string_view kStart = "~boxferry-";
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < kStart.size() + kEnd.size() + 3) return false;
  for (size_t i = 0; i < kStart.size(); ++i) {
    if (name[i] != static_cast<Char>(kStart[i])) return false;
  }
  for (size_t i = 0; i < kEnd.size(); ++i) {
    if (name[name.size() - kEnd.size() + i] != static_cast<Char>(kEnd[i])) return false;
  }
  const std::basic_string_view<Char> numbers =
      name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  auto digit = [](Char c) { return c >= '0' && c <= '9'; };
  const size_t dash = numbers.find(static_cast<Char>('-'));
  if (dash == 0 || dash == std::basic_string_view<Char>::npos || dash + 1 == numbers.size()) {
    return false;
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i != dash && !digit(numbers[i])) return false;
  }
  return true;
}

}  // namespace boxferry
