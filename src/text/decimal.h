// Decimal numbers as UTF-16 text, for memo titles, slot folder names and
// messages. Both throw only when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace boxferry {

// digits zero-padded to at least minDigits, after a minus sign when negative.
// Built by appending only: it is what GCC 12's -Wrestrict can follow.
inline std::u16string PadDigits(bool negative, std::u16string_view digits, size_t minDigits) {
  std::u16string text;
  if (negative) text.push_back(u'-');
  if (digits.size() < minDigits) text.append(minDigits - digits.size(), u'0');
  text.append(digits);
  return text;
}

// value in decimal, padded as PadDigits pads.
inline std::u16string Decimal(int64_t value, size_t minDigits = 1) {
  const bool negative = value < 0;
  // Unsigned negation, so the lowest value has a magnitude too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char16_t digits[20];
  size_t first = std::size(digits);
  do {
    digits[--first] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return PadDigits(negative, std::u16string_view(digits + first, std::size(digits) - first),
                   minDigits);
}

}  // namespace boxferry
