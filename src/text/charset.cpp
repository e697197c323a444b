#include "text/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/ascii.h"
#include "text/charset_codes.h"
#include "text/charset_tables.h"

namespace boxferry {

namespace {

constexpr char kEscape = '\x1B';
constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';
constexpr size_t kNone = std::string_view::npos;
// The one byte that code page 932 decodes to a C1 control, U+0080.
constexpr unsigned char kC1Byte = 0x80;

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// The high bit of some byte is set when a byte of word is zero (the others may
// be set falsely above it, so only whether any is set tells).
constexpr uint64_t ZeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// Nonzero when a byte of word is 8-bit or ESC, or with kShifts SO or SI.
template <bool kShifts>
uint64_t StateBytes(uint64_t word) {
  uint64_t hits = (word & kHighBits) | ZeroBytes(word ^ (kOnes * 0x1B));
  if (kShifts) hits |= ZeroBytes((word ^ (kOnes * 0x0E)) & ~kOnes);  // 0x0E and 0x0F
  return hits;
}

template <bool kShifts>
bool IsStateByte(char c) {
  return (c & 0x80) != 0 || c == kEscape || (kShifts && (c == kShiftOut || c == kShiftIn));
}

// The first byte from bytes[from] that is 8-bit or ESC, or with kShifts SO or
// SI: the first eight one by one, as ASCII in Japanese text comes in short
// pieces, then sixteen at a time, as most lines hold no other.
template <bool kShifts>
size_t FindStateByte(std::string_view bytes, size_t from) {
  const char* const p = bytes.data();
  const size_t n = bytes.size();
  size_t i = from;
  for (const size_t first = std::min(n, from + 8); i < first; ++i) {
    if (IsStateByte<kShifts>(p[i])) return i;
  }
  for (; i + 16 <= n; i += 16) {
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, p + i, 8);
    std::memcpy(&high, p + i + 8, 8);
    if ((StateBytes<kShifts>(low) | StateBytes<kShifts>(high)) != 0) break;
  }
  for (; i < n; ++i) {
    if (IsStateByte<kShifts>(p[i])) return i;
  }
  return kNone;
}

size_t FindStateByte(std::string_view bytes, size_t from, bool shifts) {
  return shifts ? FindStateByte<true>(bytes, from) : FindStateByte<false>(bytes, from);
}

// The first byte from bytes[from] that ASCII-state text does not copy as it
// stands: ESC (and SO or SI with shifts), an 8-bit byte that does not begin a
// code page 932 character or is the C1 control 0x80 (with keep932), any 8-bit
// byte (without).
size_t FindChange(std::string_view bytes, size_t from, bool shifts, bool keep932) {
  const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = from;
  for (;;) {
    i = FindStateByte(bytes, i, shifts);
    if (i == kNone || !keep932 || p[i] < 0x80) return i;
    // A run of code page 932 characters, the bulk of Japanese text: a pair
    // that names a character first, as the table holds nothing for the
    // bytes that are no lead byte.
    while (i + 1 < n && p[i] >= 0x80) {
      if (IsAssignedCode932(p[i] << 8 | p[i + 1])) {
        i += 2;
      } else if (IsLeadByte932(p[i]) || p[i] == kC1Byte) {
        return i;
      } else {
        ++i;
      }
    }
    if (i + 1 == n && p[i] >= 0x80) {
      if (IsLeadByte932(p[i]) || p[i] == kC1Byte) return i;  // a lead byte: its trail cut off
      return kNone;
    }
  }
}

// Characters that JIS-based converters (Macs, Unix mailers) give the code
// page 932 characters of the same JIS position; code page 932 has no code for
// the JIS forms, so without this the wave dash and the minus of Japanese
// mail would all become "?". ESC, a character of every charset, would start
// an escape sequence in the memo. A C1 control is a space, as memo text
// shows the other controls (code page 932 holds U+0080 alone of them).
char16_t Cp932Form(char16_t c) {
  if (c >= 0x80 && c <= 0x9F) return u' ';
  switch (c) {
    case u'\x1B':
      return u'?';
    case u'\u301C':
      return u'\uFF5E';  // wave dash
    case u'\u2016':
      return u'\u2225';  // double vertical line
    case u'\u2212':
      return u'\uFF0D';  // minus sign
    case u'\u2014':
      return u'\u2015';  // em dash
    case u'\u00A2':
      return u'\uFFE0';  // cent sign
    case u'\u00A3':
      return u'\uFFE1';  // pound sign
    case u'\u00AC':
      return u'\uFFE2';  // not sign
    case u'\u00A6':
      return u'\uFFE4';  // broken bar
    default:
      return c;
  }
}

// The code page 932 code of every JIS X 0208 position, by (row byte - 0x21)
// * 94 + cell byte - 0x21, and 0 where that code names nothing: ShiftJisCode
// and the table of assigned codes once, so that a pair costs one look-up.
const std::array<uint16_t, 94 * 94>& JisCodes() {
  static const std::array<uint16_t, 94 * 94> codes = [] {
    std::array<uint16_t, 94 * 94> table{};
    for (unsigned first = 0x21; first <= 0x7E; ++first) {
      for (unsigned second = 0x21; second <= 0x7E; ++second) {
        const unsigned code = ShiftJisCode(first, second);
        table[(first - 0x21) * 94 + second - 0x21] =
            IsAssignedCode932(code) ? static_cast<uint16_t>(code) : uint16_t{0};
      }
    }
    return table;
  }();
  return codes;
}

// Double-byte codes from first to end in place, each that names nothing (0
// 0 among them) made one "?"; returns the new end.
char* ReplaceUnnamedCodes(char* first, char* end) {
  char* out = first;
  for (const char* pair = first; pair < end; pair += 2) {
    if (IsAssignedCode932(static_cast<unsigned char>(pair[0]),
                          static_cast<unsigned char>(pair[1]))) {
      *out++ = pair[0];
      *out++ = pair[1];
    } else {
      *out++ = '?';
    }
  }
  return out;
}

// A unit of a decoding table (0: the code names nothing) into text.
void PushUnit(char16_t unit, std::u16string& text) {
  text.push_back(unit == 0 ? u'?' : Cp932Form(unit));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// UTF-8 to UTF-16 for code page 932: each maximal ill-formed subsequence and
// each character outside the BMP (which code page 932 lacks) becomes one "?".
void DecodeUtf8(std::string_view bytes, std::u16string& text) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(lead == 0x1B ? u'?' : lead);
      ++i;
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8(bytes, i);
    text.push_back(sequence.wellFormed && sequence.character < 0x10000
                       ? Cp932Form(static_cast<char16_t>(sequence.character))
                       : u'?');
    i += sequence.length;
  }
}

// UTF-7 (RFC 2152): "+" opens base64 of UTF-16 units that the first byte
// outside base64 closes ("-" is then dropped), "+-" is "+". A broken run, a
// lone surrogate and a pair (outside the BMP) each become one "?".
void DecodeUtf7(std::string_view bytes, std::u16string& text) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const char c = bytes[i++];
    if (c != '+') {
      text.push_back((c & 0x80) != 0 ? u'?' : Cp932Form(static_cast<char16_t>(c)));
      continue;
    }
    if (i < n && bytes[i] == '-') {
      text.push_back(u'+');
      ++i;
      continue;
    }
    uint32_t bits = 0;
    int count = 0;  // bits not yet in a unit
    bool any = false;
    bool afterHigh = false;
    for (int value; i < n && (value = Base64Value(bytes[i])) >= 0; ++i) {
      bits = ((bits << 6) | static_cast<uint32_t>(value)) & 0x3FFFFFu;
      count += 6;
      any = true;
      if (count < 16) continue;
      count -= 16;
      const auto unit = static_cast<char16_t>(bits >> count);
      if (afterHigh) {
        afterHigh = false;
        text.push_back(u'?');
        if (IsLowSurrogate(unit)) continue;
      }
      if (IsHighSurrogate(unit)) {
        afterHigh = true;
      } else {
        text.push_back(IsLowSurrogate(unit) ? u'?' : Cp932Form(unit));
      }
    }
    if (afterHigh) text.push_back(u'?');
    // Left-over bits are zero padding, shorter than a base64 digit.
    if (!any || count >= 6 || (bits & ((1u << count) - 1)) != 0) text.push_back(u'?');
    if (i < n && bytes[i] == '-') ++i;
  }
}

void DecodeSingleByte(std::string_view bytes, const charset_tables::HighHalf& high,
                      std::u16string& text) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    PushUnit(b < 0x80 ? b : high[b - 0x80], text);
  }
}

// The character of a four-byte gb18030 code by its pointer: the BMP through
// the ranges, 0 for a pointer that names nothing.
char16_t Gb18030FourByteUnit(uint32_t pointer) {
  using charset_tables::Gb18030Range;
  if (pointer == 7457) return u'\uFFFD';  // U+E7C7, private use
  if (pointer > 39419) return pointer >= 189000 && pointer <= 1237575 ? u'\uFFFD' : 0;
  const auto& ranges = charset_tables::kGb18030Ranges;
  const auto* range =
      std::upper_bound(ranges.begin(), ranges.end(), pointer,
                       [](uint32_t p, const Gb18030Range& r) { return p < r.pointer; });
  --range;  // the first range starts at pointer 0
  return static_cast<char16_t>(range->first + (pointer - range->pointer));
}

// After a lead byte that the next byte does not complete: an ASCII byte is
// read again, an 8-bit one goes with the lead byte (as the WHATWG decoders
// do). How many bytes the error takes.
size_t ErrorLength(std::string_view bytes, size_t lead) {
  return lead + 1 < bytes.size() && (bytes[lead + 1] & 0x80) != 0 ? 2 : 1;
}

void DecodeGb18030(std::string_view bytes, std::u16string& text) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      PushUnit(b, text);
      ++i;
      continue;
    }
    if (b == 0x80) {
      PushUnit(u'\u20AC', text);
      ++i;
      continue;
    }
    const auto second = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    if (b != 0xFF && second >= 0x30 && second <= 0x39) {
      const auto third = i + 2 < n ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
      const auto fourth = i + 3 < n ? static_cast<unsigned char>(bytes[i + 3]) : 0u;
      if (third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39) {
        PushUnit(Gb18030FourByteUnit(((b - 0x81u) * 10 + second - 0x30u) * 1260 +
                                     (third - 0x81u) * 10 + fourth - 0x30u),
                 text);
        i += 4;
      } else {
        text.push_back(u'?');
        ++i;  // what follows the lead byte is read again
      }
      continue;
    }
    if (b != 0xFF && ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))) {
      PushUnit(
          charset_tables::kGb18030[(b - 0x81u) * 190 + second - (second < 0x7F ? 0x40u : 0x41u)],
          text);
      i += 2;
      continue;
    }
    text.push_back(u'?');
    i += b == 0xFF ? 1 : ErrorLength(bytes, i);
  }
}

// Big5 and EUC-KR: lead bytes 0x81-0xFE, a table by pointer; a code the table
// lacks takes an ASCII trail byte along only when that names something.
template <typename Pointer>
void DecodeDoubleByte(std::string_view bytes, const char16_t* table, Pointer pointer,
                      std::u16string& text) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      PushUnit(b, text);
      ++i;
      continue;
    }
    const auto second = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const int at = b >= 0x81 && b <= 0xFE && i + 1 < n ? pointer(b, second) : -1;
    const char16_t unit = at >= 0 ? table[at] : 0;
    if (unit != 0) {
      PushUnit(unit, text);
      i += 2;
    } else {
      text.push_back(u'?');
      i += b >= 0x81 && b <= 0xFE ? ErrorLength(bytes, i) : 1;
    }
  }
}

int Big5Pointer(unsigned lead, unsigned trail) {
  if (trail >= 0x40 && trail <= 0x7E) return static_cast<int>((lead - 0x81) * 157 + trail - 0x40);
  if (trail >= 0xA1 && trail <= 0xFE) return static_cast<int>((lead - 0x81) * 157 + trail - 0x62);
  return -1;
}

int EucKrPointer(unsigned lead, unsigned trail) {
  return trail >= 0x41 && trail <= 0xFE ? static_cast<int>((lead - 0x81) * 190 + trail - 0x41) : -1;
}

const charset_tables::HighHalf* HighHalfOf(Charset charset) {
  namespace t = charset_tables;
  switch (charset) {
    case Charset::kUsAscii:
    case Charset::kWindows1252:
      return &t::kWindows1252;
    case Charset::kIbm866:
      return &t::kIbm866;
    case Charset::kIso8859_2:
      return &t::kIso8859_2;
    case Charset::kIso8859_3:
      return &t::kIso8859_3;
    case Charset::kIso8859_4:
      return &t::kIso8859_4;
    case Charset::kIso8859_5:
      return &t::kIso8859_5;
    case Charset::kIso8859_6:
      return &t::kIso8859_6;
    case Charset::kIso8859_7:
      return &t::kIso8859_7;
    case Charset::kIso8859_8:
      return &t::kIso8859_8;
    case Charset::kIso8859_10:
      return &t::kIso8859_10;
    case Charset::kIso8859_13:
      return &t::kIso8859_13;
    case Charset::kIso8859_14:
      return &t::kIso8859_14;
    case Charset::kIso8859_15:
      return &t::kIso8859_15;
    case Charset::kIso8859_16:
      return &t::kIso8859_16;
    case Charset::kKoi8R:
      return &t::kKoi8R;
    case Charset::kKoi8U:
      return &t::kKoi8U;
    case Charset::kMacintosh:
      return &t::kMacintosh;
    case Charset::kMacCyrillic:
      return &t::kMacCyrillic;
    case Charset::kWindows874:
      return &t::kWindows874;
    case Charset::kWindows1250:
      return &t::kWindows1250;
    case Charset::kWindows1251:
      return &t::kWindows1251;
    case Charset::kWindows1253:
      return &t::kWindows1253;
    case Charset::kWindows1254:
      return &t::kWindows1254;
    case Charset::kWindows1255:
      return &t::kWindows1255;
    case Charset::kWindows1256:
      return &t::kWindows1256;
    case Charset::kWindows1257:
      return &t::kWindows1257;
    case Charset::kWindows1258:
      return &t::kWindows1258;
    default:
      return nullptr;
  }
}

// The charsets that JIS escapes switch: ISO-2022-JP, and the ones read as
// code page 932 or ASCII, where mailers leave JIS text too.
bool ReadsJisEscapes(Charset charset) {
  return charset == Charset::kUnlabelled || charset == Charset::kShiftJis ||
         charset == Charset::kIso2022Jp || charset == Charset::kUsAscii;
}

}  // namespace

Cp932Converter::Cp932Converter(const CodePage& codePage, Charset charset)
    : codePage_(codePage), charset_(charset), bigEndian_(charset == Charset::kUtf16Be) {}

void Cp932Converter::Reset() {
  jisSet_ = JisSet::kAscii;
  shiftedOut_ = false;
  bigEndian_ = charset_ == Charset::kUtf16Be;
  atStart_ = true;
  pendingByte_ = -1;
  pendingHigh_ = 0;
}

bool Cp932Converter::PassesUnchanged(std::string_view bytes) const {
  if (ReadsJisEscapes(charset_)) {
    return jisSet_ == JisSet::kAscii && !shiftedOut_ &&
           FindChange(bytes, 0, charset_ == Charset::kIso2022Jp, charset_ != Charset::kUsAscii) ==
               kNone;
  }
  if (!LineEndsAreBytes(charset_)) return false;
  if (charset_ == Charset::kUtf7 && bytes.find('+') != kNone) return false;
  return FindChange(bytes, 0, false, false) == kNone;
}

void Cp932Converter::Append(std::string_view bytes, std::string& out) {
  if (ReadsJisEscapes(charset_)) {
    AppendJis(bytes, out);
  } else if (PassesUnchanged(bytes)) {
    out.append(bytes);
  } else if (charset_ == Charset::kEucJp) {
    AppendEucJp(bytes, out);
  } else {
    AppendViaUnicode(bytes, out);
  }
}

void Cp932Converter::AppendCharacter(char16_t c, std::string& out) const {
  if (c == 0) {
    out.push_back('?');
    return;
  }
  const char16_t form = Cp932Form(c);
  if (form < 0x80) {
    out.push_back(static_cast<char>(form));
  } else {
    out += codePage_.FromUnicode(std::u16string_view(&form, 1));
  }
}

void Cp932Converter::AppendEucJp(std::string_view bytes, std::string& out) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b == 0x1B ? '?' : static_cast<char>(b));
      ++i;
      continue;
    }
    const auto next = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const auto last = i + 2 < n ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
    switch (EucJpCharacterLength(bytes, i)) {
      case 2:
        if (b == 0x8E) {
          out.push_back(static_cast<char>(next));  // half-width katakana
        } else {
          char pair[2];
          out.append(pair, PutShiftJis(b - 0x80u, next - 0x80u, pair) - pair);
        }
        i += 2;
        break;
      case 3:
        AppendCharacter(Jis0212Character(next - 0x80u, last - 0x80u), out);
        i += 3;
        break;
      default:
        // A whole code that names nothing is one "?"; a byte that starts no
        // code is one of its own.
        out.push_back('?');
        if (b == 0x8F && IsEucByte(next) && IsEucByte(last)) {
          i += 3;
        } else {
          i += IsEucByte(b) && IsEucByte(next) ? 2 : 1;
        }
        break;
    }
  }
}

void Cp932Converter::AppendViaUnicode(std::string_view bytes, std::string& out) {
  text_.clear();
  switch (charset_) {
    case Charset::kUtf8:
      DecodeUtf8(bytes, text_);
      break;
    case Charset::kUtf16Le:
    case Charset::kUtf16Be:
      DecodeUtf16(bytes);
      break;
    case Charset::kUtf7:
      DecodeUtf7(bytes, text_);
      break;
    case Charset::kGb18030:
      DecodeGb18030(bytes, text_);
      break;
    case Charset::kBig5:
      DecodeDoubleByte(bytes, charset_tables::kBig5.data(), Big5Pointer, text_);
      break;
    case Charset::kEucKr:
      DecodeDoubleByte(bytes, charset_tables::kEucKr.data(), EucKrPointer, text_);
      break;
    case Charset::kXUserDefined:
      // Bytes 0x80-0xFF name private-use characters.
      for (const char c : bytes)
        PushUnit((c & 0x80) != 0 ? u'\uFFFD' : static_cast<char16_t>(c), text_);
      break;
    default:
      if (const charset_tables::HighHalf* high = HighHalfOf(charset_)) {
        DecodeSingleByte(bytes, *high, text_);
      }
      break;
  }
  out += codePage_.FromUnicode(text_);
}

void Cp932Converter::DecodeUtf16(std::string_view bytes) {
  const size_t n = bytes.size();
  const auto unit = [this](unsigned first, unsigned second) {
    return static_cast<char16_t>(bigEndian_ ? first << 8 | second : second << 8 | first);
  };
  size_t i = 0;
  if (pendingByte_ >= 0 && n > 0) {
    Utf16Unit(unit(static_cast<unsigned>(pendingByte_), static_cast<unsigned char>(bytes[0])));
    pendingByte_ = -1;
    i = 1;
  }
  for (; i + 1 < n; i += 2) {
    Utf16Unit(unit(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])));
  }
  if (i < n) pendingByte_ = static_cast<unsigned char>(bytes[i]);
}

// One unit of UTF-16: a byte order mark at the start sets the order and is
// dropped; a surrogate pair (outside the BMP) and a lone surrogate are "?".
void Cp932Converter::Utf16Unit(char16_t unit) {
  if (atStart_) {
    atStart_ = false;
    if (unit == 0xFEFF) return;
    if (unit == 0xFFFE) {
      bigEndian_ = !bigEndian_;
      return;
    }
  }
  if (pendingHigh_ != 0) {
    pendingHigh_ = 0;
    text_.push_back(u'?');
    if (IsLowSurrogate(unit)) return;
  }
  if (IsHighSurrogate(unit)) {
    pendingHigh_ = unit;
    return;
  }
  text_.push_back(IsLowSurrogate(unit) ? u'?' : Cp932Form(unit));
}

void Cp932Converter::AppendJis(std::string_view bytes, std::string& out) {
  // SO and SI belong to ISO-2022-JP mail; in the other charsets they are bytes.
  const bool shifts = charset_ == Charset::kIso2022Jp;
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (jisSet_ == JisSet::kAscii && !shiftedOut_) {
      // Plain text up to the next byte that changes the state or is 8-bit,
      // in one copy.
      const size_t next = FindStateByte(bytes, i, shifts);
      const size_t stop = next == kNone ? n : next;
      out.append(bytes.data() + i, stop - i);
      if (stop == n) return;
      i = stop;
      if ((bytes[i] & 0x80) != 0) {
        i = AppendEightBit(bytes, i, out);
        continue;
      }
    }
    if (jisSet_ == JisSet::kJisX0208 && !shiftedOut_) {
      i = AppendJisPairs(bytes, i, out);
      if (i == n) return;
    }
    i = AppendJisByte(bytes, i, shifts, out);
  }
}

// The run of whole JIS X 0208 pairs from bytes[at] on, the bulk of Japanese
// text, in one pass: room for all the bytes left, each pair written where it
// goes, the rest cut. Returns the index after the run (at when none begins
// there).
size_t Cp932Converter::AppendJisPairs(std::string_view bytes, size_t at, std::string& out) {
  const size_t n = bytes.size();
  const auto isPair = [&](size_t i) {
    return i + 1 < n && IsJisByte(static_cast<unsigned char>(bytes[i])) &&
           IsJisByte(static_cast<unsigned char>(bytes[i + 1]));
  };
  size_t i = at;
  if (!isPair(i)) return i;
  const size_t before = out.size();
  out.resize(before + (n - i));
  char* const first = out.data() + before;
  char* o = first;
  const std::array<uint16_t, 94 * 94>& codes = JisCodes();
  bool allNamed = true;
  do {
    const unsigned code = codes[(static_cast<unsigned char>(bytes[i]) - 0x21u) * 94 +
                                static_cast<unsigned char>(bytes[i + 1]) - 0x21u];
    allNamed &= code != 0;
    *o++ = static_cast<char>(code >> 8);
    *o++ = static_cast<char>(code & 0xFF);
    i += 2;
  } while (isPair(i));
  // A code that names nothing is one "?", in a second pass, so that the
  // first writes every pair where it goes.
  if (!allNamed) o = ReplaceUnnamedCodes(first, o);
  out.resize(static_cast<size_t>(o - out.data()));
  return i;
}

// One byte of JIS text outside the runs that AppendJis copies whole (or the
// pair it begins): an escape sequence, a shift, a katakana byte, a pair of
// the two-byte sets, or a byte that belongs to none. Returns the index after
// it.
size_t Cp932Converter::AppendJisByte(std::string_view bytes, size_t at, bool shifts,
                                     std::string& out) {
  const char c = bytes[at];
  const auto b = static_cast<unsigned char>(c);
  if (c == kEscape) return AppendEscape(bytes, at, out);
  if (shifts && (c == kShiftOut || c == kShiftIn)) {
    shiftedOut_ = c == kShiftOut;
  } else if (b >= 0x80) {
    out.push_back('?');  // no 8-bit byte belongs to a 7-bit set
  } else if (shiftedOut_ || jisSet_ == JisSet::kKatakana) {
    if (b >= 0x21 && b <= 0x5F) {
      out.push_back(static_cast<char>(b + 0x80));
    } else {
      out.push_back(IsJisByte(b) ? '?' : c);  // 0x60-0x7E name no katakana
    }
  } else if (!IsJisByte(b)) {
    out.push_back(c);  // line ends and spaces inside two-byte text
  } else if (at + 1 < bytes.size() && IsJisByte(static_cast<unsigned char>(bytes[at + 1]))) {
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    if (jisSet_ == JisSet::kJisX0212) {
      AppendCharacter(Jis0212Character(b, second), out);
    } else if (HasCp932Form(b, second)) {
      char pair[2];
      out.append(pair, PutShiftJis(b, second, pair) - pair);
    } else {
      out.push_back('?');
    }
    return at + 2;
  } else {
    out.push_back('?');  // the first byte of a pair without its second
  }
  return at + 1;
}

// The 8-bit bytes from bytes[at] on in the ASCII state, up to the next ASCII
// byte that is no trail byte: code page 932 characters as they are, each lead
// byte that completes none one "?", the C1 control 0x80 a space; under
// US-ASCII windows-1252 characters.
// Returns the index after them.
size_t Cp932Converter::AppendEightBit(std::string_view bytes, size_t at, std::string& out) {
  const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = at;
  if (charset_ == Charset::kUsAscii) {
    for (; i < n && p[i] >= 0x80; ++i)
      AppendCharacter(charset_tables::kWindows1252[p[i] - 0x80], out);
    return i;
  }
  size_t start = i;
  while (i < n && p[i] >= 0x80) {
    const size_t length = Cp932CharacterLength(bytes, i);
    if (length != 0 && p[i] != kC1Byte) {
      i += length;
      continue;
    }
    out.append(bytes.data() + start, i - start);
    if (length != 0) {
      out.push_back(' ');  // a C1 control, as Cp932Form has it
      ++i;
    } else {
      out.push_back('?');
      i += ErrorLength(bytes, i);
    }
    start = i;
  }
  out.append(bytes.data() + start, i - start);
  return i;
}

// The escape sequence at bytes[at]: ESC, intermediate bytes 0x20-0x2F, a final
// byte 0x30-0x7E. One that designates a set this converter knows changes the
// set and gives no bytes; any other, and one cut short, is one "?" and the
// set stays. Returns the index after it.
size_t Cp932Converter::AppendEscape(std::string_view bytes, size_t at, std::string& out) {
  // The two that ISO-2022-JP mail is made of, at once.
  if (at + 2 < bytes.size()) {
    const char intermediate = bytes[at + 1];
    const char last = bytes[at + 2];
    if (intermediate == '$' && (last == 'B' || last == '@')) {
      jisSet_ = JisSet::kJisX0208;
      return at + 3;
    }
    if (intermediate == '(' && (last == 'B' || last == 'J')) {
      jisSet_ = JisSet::kAscii;
      return at + 3;
    }
  }
  constexpr size_t kMostIntermediates = 3;
  size_t end = at + 1;
  while (end < bytes.size() && end - at - 1 < kMostIntermediates && bytes[end] >= 0x20 &&
         bytes[end] <= 0x2F) {
    ++end;
  }
  const bool complete = end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x7E;
  if (complete) ++end;
  if (!complete || !Designate(bytes.substr(at + 1, end - at - 1))) out.push_back('?');
  return end;
}

// The set that a whole escape sequence after its ESC (intermediates and final
// byte) designates, if this converter knows it: $ B, $ @, $ ( D, ( B, ( J,
// ( I. False for any other.
bool Cp932Converter::Designate(std::string_view sequence) {
  if (sequence == "$B" || sequence == "$@") {
    jisSet_ = JisSet::kJisX0208;
  } else if (sequence == "$(D") {
    jisSet_ = JisSet::kJisX0212;
  } else if (sequence == "(B" || sequence == "(J") {
    jisSet_ = JisSet::kAscii;
  } else if (sequence == "(I") {
    jisSet_ = JisSet::kKatakana;
  } else {
    return false;
  }
  return true;
}

}  // namespace boxferry
