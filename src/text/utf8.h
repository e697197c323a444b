// UTF-8: its sequences one at a time, for every reader of UTF-8 text, and
// UTF-8 <-> UTF-16 for the host's file names and the command line on POSIX.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace boxferry {

// The UTF-8 sequence at bytes[at], an 8-bit byte: its length, or that of its
// maximal ill-formed part (at least 1) when it is broken, and its character.
struct Utf8Sequence {
  size_t length;
  bool wellFormed;
  char32_t character;
};

inline Utf8Sequence ReadUtf8(std::string_view bytes, size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false, 0};
  }
  size_t k = 1;
  for (; k < length && at + k < bytes.size(); ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) break;
    c = (c << 6) | (next & 0x3Fu);
  }
  return {k, k == length, c};
}

// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
// Each broken sequence (ReadUtf8: its maximal ill-formed part) becomes one
// U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace boxferry
