#include "text/charset.h"

#include "text/ascii.h"

#include <array>
#include <cstdint>

namespace boxferry {

namespace {

constexpr char kEscape = '\x1B';
constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';

struct Alias {
  std::string_view label;
  Charset charset;
};

constexpr Alias kAliases[] = {
    {"shift_jis", Charset::kShiftJis},
    {"shift-jis", Charset::kShiftJis},
    {"sjis", Charset::kShiftJis},
    {"x-sjis", Charset::kShiftJis},
    {"csshiftjis", Charset::kShiftJis},
    {"cp932", Charset::kShiftJis},
    {"ms932", Charset::kShiftJis},
    {"windows-31j", Charset::kShiftJis},
    {"cswindows31j", Charset::kShiftJis},
    {"ms_kanji", Charset::kShiftJis},
    {"iso-2022-jp", Charset::kIso2022Jp},
    {"csiso2022jp", Charset::kIso2022Jp},
    {"euc-jp", Charset::kEucJp},
    {"x-euc-jp", Charset::kEucJp},
    {"eucjp", Charset::kEucJp},
    {"cseucpkdfmtjapanese", Charset::kEucJp},
    {"utf-8", Charset::kUtf8},
    {"utf8", Charset::kUtf8},
    {"us-ascii", Charset::kUsAscii},
    {"ascii", Charset::kUsAscii},
    {"csascii", Charset::kUsAscii},
    {"iso646-us", Charset::kUsAscii},
    {"ansi_x3.4-1968", Charset::kUsAscii},
    {"iso-8859-1", Charset::kLatin1},
    {"iso_8859-1", Charset::kLatin1},
    {"iso8859-1", Charset::kLatin1},
    {"latin1", Charset::kLatin1},
    {"l1", Charset::kLatin1},
    {"csisolatin1", Charset::kLatin1},
    {"windows-1252", Charset::kWindows1252},
    {"cp1252", Charset::kWindows1252},
};

// The next ESC, or for ISO-2022-JP also SO or SI, from bytes[from]: the bytes
// before it pass as they are.
size_t FindStateByte(std::string_view bytes, size_t from, bool shifts) {
  if (!shifts) return bytes.find(kEscape, from);
  for (size_t i = from; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kEscape || c == kShiftOut || c == kShiftIn) return i;
  }
  return std::string_view::npos;
}

// A JIS X 0208 code (row byte and cell byte, 0x21-0x7E each) as the Shift_JIS
// code of the same position: a lead byte holds two rows, the odd row in trail
// bytes 0x40-0x9E (skipping 0x7F), the even row in 0x9F-0xFC. Code page 932
// keeps its own rows where JIS has them, so NEC row 13 and the NEC-selected IBM
// rows 89-92 (lead bytes 0xED, 0xEE) come out as Windows holds them.
// The Shift_JIS lead and trail bytes of a JIS row and cell, at out.
char* PutShiftJis(unsigned first, unsigned second, char* out) {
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
  *out++ = static_cast<char>(lead);
  *out++ = static_cast<char>(trail);
  return out;
}

void AppendShiftJis(unsigned first, unsigned second, std::string& out) {
  char pair[2];
  PutShiftJis(first, second, pair);
  out.append(pair, 2);
}

bool IsJisByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }
bool IsEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// Windows-1252 0x80-0x9F; the five positions it leaves free keep their C1
// code points, as Windows decodes them.
constexpr std::array<char16_t, 32> kWindows1252C1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Characters that JIS-based converters (Macs, Unix mailers) give the code
// page 932 characters of the same JIS position; code page 932 has no code for
// the JIS forms, so without this the wave dash and the minus of Japanese
// mail would all become "?".
char16_t Cp932Form(char16_t c) {
  switch (c) {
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

// UTF-8 to UTF-16 for code page 932: each maximal ill-formed subsequence and
// each character outside the BMP (which code page 932 lacks) becomes one "?".
void DecodeUtf8(std::string_view bytes, std::u16string& text) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(lead);
      ++i;
      continue;
    }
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
      text.push_back(u'?');
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < length && i + k < n; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) break;
      c = (c << 6) | (next & 0x3Fu);
    }
    text.push_back(k == length && c < 0x10000 ? Cp932Form(static_cast<char16_t>(c)) : u'?');
    i += k;
  }
}

}  // namespace

std::optional<Charset> CharsetFromLabel(std::string_view label) {
  constexpr std::string_view kSpaceAndQuotes = " \t\r\n\"'";
  std::string_view name = TrimOf(label, kSpaceAndQuotes);
  name = TrimOf(name.substr(0, name.find('*')), kSpaceAndQuotes);
  for (const Alias& alias : kAliases) {
    if (EqualsIgnoringAsciiCase(name, alias.label)) return alias.charset;
  }
  return std::nullopt;
}

Cp932Converter::Cp932Converter(const CodePage& codePage, Charset charset)
    : codePage_(codePage), charset_(charset) {}

void Cp932Converter::Reset() {
  jisSet_ = JisSet::kAscii;
  shiftedOut_ = false;
}

bool Cp932Converter::PassesUnchanged(std::string_view bytes) const {
  switch (charset_) {
    case Charset::kShiftJis:
      return true;
    case Charset::kUnlabelled:
    case Charset::kIso2022Jp:
      return jisSet_ == JisSet::kAscii && !shiftedOut_ &&
             FindStateByte(bytes, 0, charset_ == Charset::kIso2022Jp) == std::string_view::npos;
    case Charset::kEucJp:
    case Charset::kUtf8:
    case Charset::kUsAscii:
    case Charset::kLatin1:
    case Charset::kWindows1252:
      break;
  }
  return IsAsciiBytes(bytes);
}

void Cp932Converter::Append(std::string_view bytes, std::string& out) {
  switch (charset_) {
    case Charset::kShiftJis:
      out.append(bytes);
      return;
    case Charset::kUnlabelled:
    case Charset::kIso2022Jp:
      AppendJis(bytes, out);
      return;
    case Charset::kEucJp:
    case Charset::kUtf8:
    case Charset::kUsAscii:
    case Charset::kLatin1:
    case Charset::kWindows1252:
      break;
  }
  if (IsAsciiBytes(bytes)) {
    out.append(bytes);
    return;
  }
  if (charset_ == Charset::kUsAscii) {
    for (const char c : bytes) out.push_back((c & 0x80) != 0 ? '?' : c);
    return;
  }
  if (charset_ != Charset::kEucJp) {
    AppendViaUnicode(bytes, out);
    return;
  }
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const auto next =
        i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : static_cast<unsigned char>(0);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else if (b == 0x8E && next >= 0xA1 && next <= 0xDF) {
      out.push_back(static_cast<char>(next));  // half-width katakana
      i += 2;
    } else if (b == 0x8F && IsEucByte(next) && i + 2 < n &&
               IsEucByte(static_cast<unsigned char>(bytes[i + 2]))) {
      out.push_back('?');  // JIS X 0212: not in code page 932
      i += 3;
    } else if (IsEucByte(b) && IsEucByte(next)) {
      AppendShiftJis(b - 0x80u, next - 0x80u, out);
      i += 2;
    } else {
      out.push_back('?');
      ++i;
    }
  }
}

void Cp932Converter::AppendViaUnicode(std::string_view bytes, std::string& out) {
  text_.clear();
  if (charset_ == Charset::kUtf8) {
    DecodeUtf8(bytes, text_);
  } else {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      const char16_t unit = charset_ == Charset::kWindows1252 && b >= 0x80 && b <= 0x9F
                                ? kWindows1252C1[b - 0x80]
                                : b;
      text_.push_back(Cp932Form(unit));
    }
  }
  out += codePage_.FromUnicode(text_);
}

void Cp932Converter::AppendJis(std::string_view bytes, std::string& out) {
  // SO and SI belong to ISO-2022-JP mail; in unlabelled text they are bytes.
  const bool shifts = charset_ == Charset::kIso2022Jp;
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (jisSet_ == JisSet::kAscii && !shiftedOut_) {
      // Plain text up to the next byte that changes the state, in one copy.
      const size_t next = FindStateByte(bytes, i, shifts);
      out.append(bytes.substr(i, next == std::string_view::npos ? n - i : next - i));
      if (next == std::string_view::npos) return;
      i = next;
    }
    if (jisSet_ == JisSet::kJisX0208 && !shiftedOut_) {
      // A run of whole pairs, the bulk of Japanese text, written in one go.
      size_t end = i;
      while (end + 1 < n && IsJisByte(static_cast<unsigned char>(bytes[end])) &&
             IsJisByte(static_cast<unsigned char>(bytes[end + 1]))) {
        end += 2;
      }
      if (end != i) {
        const size_t at = out.size();
        out.resize(at + (end - i));
        char* o = out.data() + at;
        for (; i < end; i += 2) {
          o = PutShiftJis(static_cast<unsigned char>(bytes[i]),
                          static_cast<unsigned char>(bytes[i + 1]), o);
        }
        continue;
      }
    }
    const char c = bytes[i];
    const auto b = static_cast<unsigned char>(c);
    if (c == kEscape) {
      i = AppendEscape(bytes, i, out);
    } else if (shifts && (c == kShiftOut || c == kShiftIn)) {
      shiftedOut_ = c == kShiftOut;
      ++i;
    } else if (shiftedOut_ || jisSet_ == JisSet::kKatakana) {
      if (b >= 0x21 && b <= 0x5F) {
        out.push_back(static_cast<char>(b + 0x80));
      } else {
        out.push_back(IsJisByte(b) ? '?' : c);  // 0x60-0x7E name no katakana
      }
      ++i;
    } else if (!IsJisByte(b)) {
      out.push_back(c);  // line ends and spaces inside two-byte text
      ++i;
    } else if (i + 1 < n && IsJisByte(static_cast<unsigned char>(bytes[i + 1]))) {
      AppendShiftJis(b, static_cast<unsigned char>(bytes[i + 1]), out);
      i += 2;
    } else {
      out.push_back('?');  // the first byte of a pair without its second
      ++i;
    }
  }
}

// The escape sequence at bytes[at]: ESC, intermediate bytes 0x20-0x2F, a final
// byte 0x30-0x7E. One that designates a set this converter knows changes the
// set and gives no bytes; any other, and one cut short, is kept as it stands
// and the set stays. Returns the index after it.
size_t Cp932Converter::AppendEscape(std::string_view bytes, size_t at, std::string& out) {
  constexpr size_t kMostIntermediates = 3;
  size_t end = at + 1;
  while (end < bytes.size() && end - at - 1 < kMostIntermediates && bytes[end] >= 0x20 &&
         bytes[end] <= 0x2F) {
    ++end;
  }
  const bool complete = end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x7E;
  if (complete) ++end;
  const std::string_view sequence = bytes.substr(at, end - at);
  if (sequence == "\x1B$B" || sequence == "\x1B$@") {
    jisSet_ = JisSet::kJisX0208;
  } else if (sequence == "\x1B(B" || sequence == "\x1B(J") {
    jisSet_ = JisSet::kAscii;
  } else if (sequence == "\x1B(I") {
    jisSet_ = JisSet::kKatakana;
  } else {
    out.append(sequence);
  }
  return end;
}

}  // namespace boxferry
