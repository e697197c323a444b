// Conversion between the program's UTF-16 strings and the ANSI code page of
// the files, the registry and the settings file: code page 932 (Shift_JIS as
// Windows defines it).
#pragma once

#include <string>
#include <string_view>

#include "text/charset_tables.h"

namespace boxferry {

class CodePage {
 public:
  virtual ~CodePage() = default;

  // Bytes to text. A byte sequence that is not code page 932 text decodes the
  // way Windows decodes it (MultiByteToWideChar without MB_ERR_INVALID_CHARS).
  virtual std::u16string ToUnicode(std::string_view bytes) const = 0;

  // Text to bytes. A character that code page 932 lacks becomes "?", as
  // WideCharToMultiByte with its default character does.
  virtual std::string FromUnicode(std::u16string_view text) const = 0;
};

// Byte classes of code page 932: a lead byte and a trail byte after it make
// one double-byte code (assigned or not).
constexpr bool IsLeadByte932(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsTrailByte932(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Whether two bytes make a double-byte code that names a character: a lead
// byte and a trail byte that Windows does not decode to kDefaultChar932.
inline bool IsAssignedCode932(unsigned code) {  // lead << 8 | trail
  return (charset_tables::kAssigned932[code >> 3 & 0x1FFF] >> (code & 7) & 1) != 0;
}
inline bool IsAssignedCode932(unsigned char lead, unsigned char trail) {
  return IsAssignedCode932(static_cast<unsigned>(lead << 8 | trail));
}

// The length of the longest start of bytes that holds whole characters: a
// lead byte takes the byte after it, so a lead byte at the very end (its
// trail byte still to come, or cut off) is left out. Lead and trail bytes
// overlap, so characters can only be counted from the start.
constexpr size_t WholeCharacterBytes932(std::string_view bytes) {
  size_t end = 0;
  while (end < bytes.size()) {
    const size_t next = end + (IsLeadByte932(static_cast<unsigned char>(bytes[end])) ? 2 : 1);
    if (next > bytes.size()) break;
    end = next;
  }
  return end;
}

// Calls visit(lead, trail) for every double-byte code, assigned or not, in
// the order of the codes.
template <typename Visit>
constexpr void ForEachDoubleByteCode932(Visit visit) {
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte932(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (IsTrailByte932(static_cast<unsigned char>(trail))) {
        visit(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      }
    }
  }
}

// What code page 932 decodes a byte sequence that names no character to: the
// katakana middle dot, whose own code is 0x8145.
constexpr char16_t kDefaultChar932 = u'\u30FB';

// The system's code page 932 converter: iconv on POSIX, the Win32 API on
// Windows. Lives for the whole process.
const CodePage& SystemCodePage();

}  // namespace boxferry
