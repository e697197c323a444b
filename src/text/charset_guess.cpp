#include "text/charset_guess.h"

#include <cstddef>

#include "text/ascii.h"
#include "text/charset_codes.h"
#include "text/codepage.h"

namespace boxferry {

namespace {

// How a text reads in one charset: whether each of its codes names a
// character, and how much the characters look like Japanese text.
struct Reading {
  bool valid = true;
  long score = 0;
};

// A JIS X 0208 row (1-94) by how common it is in Japanese text: the symbols,
// kana, Latin, Greek and Cyrillic rows and the first kanji level 2, the
// second level 1, the rest (NEC and IBM rows, gaps) nothing.
long RowScore(unsigned row) {
  if (row <= 8 || (row >= 16 && row <= 47)) return 2;
  return row >= 48 && row <= 84 ? 1 : 0;
}

// A half-width katakana byte (0xA1-0xDF): a letter counts one, the five
// punctuation marks 0xA1-0xA5 nothing, as EUC-JP kana read as code page 932
// are these marks every other byte.
long KatakanaScore(unsigned char b) { return b >= 0xA6 ? 1 : 0; }

bool IsMultibyteUtf8(std::string_view bytes) {
  bool multibyte = false;
  for (size_t i = 0; i < bytes.size();) {
    if ((bytes[i] & 0x80) == 0) {
      ++i;
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8(bytes, i);
    if (!sequence.wellFormed) return false;
    multibyte = true;
    i += sequence.length;
  }
  return multibyte;
}

bool HasJisEscape(std::string_view bytes) {
  constexpr std::string_view kDesignations[] = {"\x1B$B", "\x1B$@", "\x1B(B",
                                                "\x1B(J", "\x1B(I", "\x1B$(D"};
  for (size_t at = bytes.find('\x1B'); at != std::string_view::npos;
       at = bytes.find('\x1B', at + 1)) {
    for (const std::string_view designation : kDesignations) {
      if (bytes.substr(at, designation.size()) == designation) return true;
    }
  }
  return false;
}

Reading ReadAsCp932(std::string_view bytes) {
  Reading reading;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
    } else if (!IsLeadByte932(b)) {
      // 0x80, 0xA0 and 0xFD-0xFF decode, but no Japanese text holds them.
      if (b < 0xA1 || b > 0xDF) return {false, reading.score};
      reading.score += KatakanaScore(b);
      ++i;
    } else if (Cp932CharacterLength(bytes, i) == 0) {
      return {false, reading.score};
    } else {
      const auto trail = static_cast<unsigned char>(bytes[i + 1]);
      const unsigned row = (b - (b < 0xA0 ? 0x81u : 0xC1u)) * 2 + (trail >= 0x9F ? 2 : 1);
      reading.score += RowScore(row);
      i += 2;
    }
  }
  return reading;
}

Reading ReadAsEucJp(std::string_view bytes) {
  Reading reading;
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t length = EucJpCharacterLength(bytes, i);
    if (length == 0) return {false, reading.score};
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (b == 0x8E) {
      reading.score += KatakanaScore(next);
    } else if (b == 0x8F) {
      reading.score += 1;  // a kanji of JIS X 0212, rare but Japanese
    } else {
      reading.score += RowScore(b - 0xA0u);
    }
    i += length;
  }
  return reading;
}

}  // namespace

Charset GuessCharset(std::string_view bytes) {
  const bool eightBit = !IsAsciiBytes(bytes);
  if (eightBit && IsMultibyteUtf8(bytes)) return Charset::kUtf8;
  if (HasJisEscape(bytes)) return Charset::kIso2022Jp;
  if (!eightBit) return Charset::kUnlabelled;
  const Reading cp932 = ReadAsCp932(bytes);
  const Reading eucJp = ReadAsEucJp(bytes);
  if (eucJp.valid && (!cp932.valid || eucJp.score > cp932.score)) return Charset::kEucJp;
  return Charset::kShiftJis;
}

}  // namespace boxferry
