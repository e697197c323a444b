// The codes of the Japanese charsets, as both the conversion to
// code page 932 and the guess of unlabelled text read them: one character at
// a time, valid or not.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/charset_tables.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace boxferry {

// A JIS X 0208 code (row byte and cell byte, 0x21-0x7E each) as the Shift_JIS
// code of the same position: a lead byte holds two rows, the odd row in trail
// bytes 0x40-0x9E (skipping 0x7F), the even row in 0x9F-0xFC. Code page 932
// keeps its own rows where JIS has them, so NEC row 13 and the NEC-selected IBM
// rows 89-92 (lead bytes 0xED, 0xEE) come out as Windows holds them.
// The Shift_JIS code (lead << 8 | trail) of a JIS row and cell.
constexpr unsigned ShiftJisCode(unsigned first, unsigned second) {
  const unsigned row = first - 0x21;
  unsigned lead = 0x81 + row / 2;
  if (lead > 0x9F) lead += 0x40;
  unsigned trail = 0;
  if (row % 2 == 0) {
    trail = second + 0x1F;
    if (trail >= 0x7F) ++trail;
  } else {
    trail = second + 0x7E;
  }
  return lead << 8 | trail;
}

// The two bytes of the Shift_JIS code of a JIS row and cell, at out.
inline char* PutShiftJis(unsigned first, unsigned second, char* out) {
  const unsigned code = ShiftJisCode(first, second);
  *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code & 0xFF);
  return out;
}

constexpr bool IsJisByte(unsigned b) { return b >= 0x21 && b <= 0x7E; }
constexpr bool IsEucByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

// Whether the code page 932 code of a JIS X 0208 position names a character
// (rows 9-15 and 85-88, 93 and 94 name none, nor do the gaps of the others).
inline bool HasCp932Form(unsigned first, unsigned second) {
  char pair[2];
  PutShiftJis(first, second, pair);
  return IsAssignedCode932(static_cast<unsigned char>(pair[0]),
                           static_cast<unsigned char>(pair[1]));
}

// The character of a JIS X 0212 position (row byte and cell byte, 0x21-0x7E
// each); 0 where the set has none.
inline char16_t Jis0212Character(unsigned first, unsigned second) {
  return charset_tables::kJis0212[(first - 0x21) * 94 + second - 0x21];
}

// The length of the code page 932 character that the 8-bit byte bytes[at]
// begins: 1 for a single byte (each decodes on Windows), 2 for a lead byte
// whose trail byte completes a code that names a character; 0 when the lead
// byte has no such trail byte.
inline size_t Cp932CharacterLength(std::string_view bytes, size_t at) {
  const auto b = static_cast<unsigned char>(bytes[at]);
  if (!IsLeadByte932(b)) return 1;
  if (at + 1 >= bytes.size()) return 0;
  return IsAssignedCode932(b, static_cast<unsigned char>(bytes[at + 1])) ? 2 : 0;
}

// The length of the EUC-JP character that the 8-bit byte bytes[at] begins:
// 2 for a JIS X 0208 code with a code page 932 form or a half-width katakana
// (0x8E), 3 for a JIS X 0212 code that names a character (0x8F); 0 for none.
inline size_t EucJpCharacterLength(std::string_view bytes, size_t at) {
  const size_t n = bytes.size();
  const auto b = static_cast<unsigned char>(bytes[at]);
  const auto next = at + 1 < n ? static_cast<unsigned char>(bytes[at + 1]) : 0u;
  if (b == 0x8E) return next >= 0xA1 && next <= 0xDF ? 2 : 0;
  if (b == 0x8F) {
    const auto last = at + 2 < n ? static_cast<unsigned char>(bytes[at + 2]) : 0u;
    return IsEucByte(next) && IsEucByte(last) && Jis0212Character(next - 0x80u, last - 0x80u) != 0
               ? 3
               : 0;
  }
  return IsEucByte(b) && IsEucByte(next) && HasCp932Form(b - 0x80u, next - 0x80u) ? 2 : 0;
}

}  // namespace boxferry
