// ASCII on bytes: the letters of mail's field names, labels and tags, which
// compare without regard to case, and the test for a text of 7-bit bytes
// only. Code page 932 trail bytes may look like letters, so these are for
// ASCII text alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace boxferry {

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// White space of mail headers: the space and the tab.
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// True when no byte has its high bit set; eight bytes at a time, since body
// lines are mostly long and often ASCII.
inline bool IsAsciiBytes(std::string_view bytes) {
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  for (; i < bytes.size(); ++i) {
    if ((bytes[i] & 0x80) != 0) return false;
  }
  return true;
}

}  // namespace boxferry
