// ASCII on bytes: the letters of mail's field names, labels and tags, which
// compare without regard to case, hex digits, the month names of dates, the
// trimming of a set of characters from both ends, and the test for a text of
// 7-bit bytes only, and the control characters that memos show as spaces.
// Code page 932 trail bytes may look like letters, so these are for ASCII
// text alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace boxferry {

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// White space of mail headers: the space and the tab.
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of a base64 digit (RFC 4648), -1 for any other character.
constexpr int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same for UTF-16 text: registry, section and key names and the month
// of a Date line compare without regard to the case of a to z, and of no
// other letters.
constexpr char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The month abbreviations of mail dates, January first.
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// text without the characters of set at either end. The space 0x20 and the
// other ASCII characters below 0x40 are never the trail byte of a code page
// 932 character, so code page 932 text trims on its bytes.
constexpr std::string_view TrimOf(std::string_view text, std::string_view set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}
constexpr std::u16string_view TrimOf(std::u16string_view text, std::u16string_view set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}
constexpr std::u16string_view TrimRightOf(std::u16string_view text, std::u16string_view set) {
  return text.substr(0, text.find_last_not_of(set) + 1);
}

// Calls visit with blocks of spaces, count of them in all: long runs of
// spaces are held as counts, not as bytes.
template <typename Visit>
void ForEachSpaceBlock(uint64_t count, Visit visit) {
  static constexpr auto kSpaces = [] {
    std::array<char, 4096> spaces{};
    spaces.fill(' ');
    return spaces;
  }();
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kSpaces.size()));
    visit(std::string_view(kSpaces.data(), n));
    count -= n;
  }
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

// The control characters that memo text shows as spaces: C0 but TAB, LF, FF
// and CR, DEL, and C1. An editor may stop at one (0x1A ends a DOS file).
constexpr bool IsControlShownAsSpace(char16_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

// The first byte of code page 932 text from bytes[from] that is such a
// control (C0 or DEL: no byte of a double-byte character is one), or npos;
// eight bytes at a time, as most lines hold none.
inline size_t FindControlByte(std::string_view bytes, size_t from = 0) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  const auto isControl = [](char c) {
    return (c & 0x80) == 0 && IsControlShownAsSpace(static_cast<char16_t>(c));
  };
  size_t i = from;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // The high bit of a byte below 0x20 or of DEL (and falsely of a byte
    // above a true one): the eight are then looked at one by one.
    const uint64_t del = word ^ (kOnes * 0x7F);
    if ((((word - kOnes * 0x20) & ~word) | ((del - kOnes) & ~del)) & kHighBits) {
      for (size_t k = i; k < i + 8; ++k) {
        if (isControl(bytes[k])) return k;
      }
    }
  }
  for (; i < bytes.size(); ++i) {
    if (isControl(bytes[i])) return i;
  }
  return std::string_view::npos;
}

}  // namespace boxferry
