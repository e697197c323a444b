#include "mail/transfer_codecs.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/ascii.h"

namespace boxferry {

namespace {

constexpr uint8_t kPad = 0x40;
constexpr uint8_t kSkip = 0x80;

// The six-bit value of each alphabet byte, kPad for "=", kSkip for the rest:
// one look-up per byte, and one test for a group of four.
constexpr std::array<uint8_t, 256> kBase64Values = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kSkip);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) {
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
  }
  values['='] = kPad;
  return values;
}();

// Sixteen bytes at a time, with the vector extension of GCC and Clang: true
// when all are alphabet characters, as the lines of an attachment are. The
// alphabet is ASCII, so signed compares do (a byte from 0x80 is negative).
using Bytes16 = signed char __attribute__((vector_size(16)));

bool SixteenInAlphabet(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  // Letters of either case as small ones; "/" and the digits are one run.
  const Bytes16 small = v | 0x20;
  const Bytes16 braceOpen = Bytes16{} + '{';
  const Bytes16 colon = Bytes16{} + ':';
  const auto alphabet =
      ((small > '`') & (braceOpen > small)) | ((v > '.') & (colon > v)) | (v == '+');
  uint64_t halves[2];
  std::memcpy(halves, &alphabet, sizeof halves);
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

// True when every byte of text, 16 or more, is an alphabet character: the
// windows at 0, 16, ... and the last 16 bytes (which may overlap) cover it.
bool AllInAlphabet(std::string_view text) {
  if (text.size() < 16) return false;
  for (size_t at = 0; at + 16 < text.size(); at += 16) {
    if (!SixteenInAlphabet(text.data() + at)) return false;
  }
  return SixteenInAlphabet(text.data() + text.size() - 16);
}

// The bytes of an open group of two or three sextets; none for one.
char* WritePartialGroup(uint32_t group, int sextets, char* out) {
  if (sextets == 2) {
    *out++ = static_cast<char>(group >> 4);
  } else if (sextets == 3) {
    *out++ = static_cast<char>(group >> 10);
    *out++ = static_cast<char>(group >> 2);
  }
  return out;
}

// HexDigitValue of every byte, 0xFF for no digit: one look-up per byte.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  for (unsigned b = 0; b < 256; ++b) {
    const int value = HexDigitValue(static_cast<char>(b));
    values[b] = static_cast<uint8_t>(value < 0 ? 0xFF : value);
  }
  return values;
}();

// ScanQuotedPrintable's bytes appended to out, through a pointer into room
// made beforehand: text never decodes longer than it is, and Japanese text
// is nearly all escapes.
void AppendQuotedPrintable(std::string_view text, std::string& out) {
  const size_t start = out.size();
  out.resize(start + text.size());
  char* o = out.data() + start;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    if (*p != '=') {
      *o++ = *p++;
      continue;
    }
    if (end - p > 2) {
      const uint32_t high = kHexValues[static_cast<unsigned char>(p[1])];
      const uint32_t low = kHexValues[static_cast<unsigned char>(p[2])];
      if ((high | low) < 0x10) {
        *o++ = static_cast<char>(high << 4 | low);
        p += 3;
        continue;
      }
    }
    *o++ = '=';
    ++p;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

// The encoded text of a quoted-printable line: without its transport padding
// and without the "=" of a soft break.
std::string_view QuotedPrintableText(std::string_view line, bool& hardBreak) {
  const size_t last = line.find_last_not_of(" \t");
  line = last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
  hardBreak = line.empty() || line.back() != '=';
  if (!hardBreak) line.remove_suffix(1);
  return line;
}

// Calls run(bytes) for each stretch of text between escapes and byte(b) for
// each "=XX".
template <typename Run, typename Byte>
void ScanQuotedPrintable(std::string_view text, Run run, Byte byte) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t equals = text.find('=', pos);
    if (equals == std::string_view::npos) {
      run(text.substr(pos));
      return;
    }
    run(text.substr(pos, equals - pos));
    if (equals + 2 < text.size()) {
      const int high = HexDigitValue(text[equals + 1]);
      const int low = HexDigitValue(text[equals + 2]);
      if (high >= 0 && low >= 0) {
        byte(static_cast<char>(high << 4 | low));
        pos = equals + 3;
        continue;
      }
    }
    run(text.substr(equals, 1));
    pos = equals + 1;
  }
}

}  // namespace

void Base64Decoder::Decode(std::string_view text, std::string& out) {
  const size_t start = out.size();
  // Every four sextets, carried ones included, give at most three bytes.
  out.resize(start + (text.size() / 4 + 1) * 3);
  char* const first = out.data();
  char* o = first + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  uint32_t group = group_;
  int sextets = sextets_;
  while (p != end) {
    if (sextets == 0) {
      // Whole groups of four alphabet characters: nearly every line is only
      // these.
      while (end - p >= 4) {
        const uint32_t a = kBase64Values[p[0]];
        const uint32_t b = kBase64Values[p[1]];
        const uint32_t c = kBase64Values[p[2]];
        const uint32_t d = kBase64Values[p[3]];
        if (((a | b | c | d) & 0xC0) != 0) break;
        const uint32_t bits = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<char>(bits >> 16);
        o[1] = static_cast<char>(bits >> 8);
        o[2] = static_cast<char>(bits);
        o += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const uint8_t value = kBase64Values[*p++];
    if (value < 64) {
      group = group << 6 | value;
      if (++sextets == 4) {
        o[0] = static_cast<char>(group >> 16);
        o[1] = static_cast<char>(group >> 8);
        o[2] = static_cast<char>(group);
        o += 3;
        group = 0;
        sextets = 0;
      }
    } else if (value == kPad) {
      o = WritePartialGroup(group, sextets, o);
      group = 0;
      sextets = 0;
    }
  }
  group_ = group;
  sextets_ = sextets;
  out.resize(static_cast<size_t>(o - first));
}

void Base64Decoder::Finish(std::string& out) {
  char bytes[2];
  out.append(bytes, static_cast<size_t>(WritePartialGroup(group_, sextets_, bytes) - bytes));
  Reset();
}

void Base64SizeCounter::Count(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  uint64_t alphabet = 0;
  if (AllInAlphabet(text)) {
    alphabet = text.size();
    p = end;
  }
  for (; p != end; ++p) {
    const uint8_t value = kBase64Values[*p];
    if (value < 64) {
      ++alphabet;
    } else if (value == kPad) {
      sextets_ += alphabet;
      bytes_ += sextets_ / 4 * 3;
      sextets_ %= 4;
      alphabet = 0;
      if (sextets_ >= 2) bytes_ += sextets_ - 1;
      sextets_ = 0;
    }
  }
  sextets_ += alphabet;
  bytes_ += sextets_ / 4 * 3;
  sextets_ %= 4;
}

uint64_t Base64SizeCounter::Finish() {
  const uint64_t bytes = bytes_ + (sextets_ >= 2 ? sextets_ - 1 : 0);
  Reset();
  return bytes;
}

namespace {

// Where a piece of a line that goes on may be cut: before its padding, and
// before an "=" that the padding or the next piece may make a soft break or
// an escape. An escape never runs into padding, since a space or tab is no
// hex digit.
size_t QuotedPrintableCut(std::string_view text) {
  const size_t padding = text.find_last_not_of(" \t") + 1;
  if (padding < text.size()) return padding > 0 && text[padding - 1] == '=' ? padding - 1 : padding;
  for (size_t back = std::min<size_t>(2, text.size()); back > 0; --back) {
    if (text[text.size() - back] == '=') return text.size() - back;
  }
  return text.size();
}

}  // namespace

template <typename Take>
bool QuotedPrintablePieces::Scan(std::string_view piece, bool lineEnds, Take take) {
  std::string_view text = piece;
  if (!held_.empty()) {
    joined_.assign(held_);
    joined_.append(piece);
    text = joined_;
  }
  if (lineEnds) {
    bool hardBreak;
    take(QuotedPrintableText(text, hardBreak));
    held_.clear();
    return hardBreak;
  }
  size_t cut = QuotedPrintableCut(text);
  if (text.size() - cut > kMaxHeldPadding) cut = text.size();
  take(text.substr(0, cut));
  held_.assign(text.substr(cut));
  return false;
}

bool QuotedPrintablePieces::Decode(std::string_view piece, bool lineEnds, std::string& out) {
  return Scan(piece, lineEnds, [&](std::string_view text) { AppendQuotedPrintable(text, out); });
}

bool QuotedPrintablePieces::Count(std::string_view piece, bool lineEnds, uint64_t& size) {
  return Scan(piece, lineEnds, [&](std::string_view text) {
    ScanQuotedPrintable(
        text, [&](std::string_view run) { size += run.size(); }, [&](char) { ++size; });
  });
}

}  // namespace boxferry
