#include "mail/mime_header.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "text/ascii.h"
#include "text/charset.h"
#include "text/charset_guess.h"

namespace boxferry {

namespace {

constexpr size_t kNone = std::string_view::npos;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// White space of header values.
constexpr std::string_view kWhiteSpace = " \t";

// A lead byte of code page 932 and the trail byte after it, which may be a
// backslash: header values hold code page 932 text, and the backslash of such
// a pair quotes nothing.
bool IsDoubleByteAt(std::string_view text, size_t i) {
  return i + 1 < text.size() && IsLeadByte932(static_cast<unsigned char>(text[i])) &&
         IsTrailByte932(static_cast<unsigned char>(text[i + 1]));
}

// ---------------------------------------------------------------- encoded words

// RFC 2045 token characters: printable ASCII but the separators.
bool IsTokenChar(char c) {
  if (c <= ' ' || c >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == kNone;
}

// False when text is not base64: a character outside the alphabet. Padding
// is read as mail readers read it, missing, extra or misplaced: "=" that
// completes a group of four ends it (the bits short of a byte are dropped,
// and what follows is a new group, as where an encoder joined two pieces);
// any other "=" is passed over. Whole 6-bit groups are read, and the bits
// left at the end, short of a byte, are dropped.
bool DecodeBase64(std::string_view text, std::string& out) {
  uint32_t bits = 0;
  int bitCount = 0;
  int digits = 0;   // of the group of four now read
  int padding = 0;  // "=" since its last digit
  for (const char c : text) {
    if (c == '=') {
      if (digits >= 2 && digits + ++padding == 4) {
        bitCount = 0;
        digits = 0;
      }
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0) return false;
    bits = ((bits << 6) | static_cast<uint32_t>(value)) & 0xFFFFFFu;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
    }
    digits = (digits + 1) % 4;
    padding = 0;
  }
  return true;
}

// RFC 2047 Q: "_" is a space, "=" two hex digits; a malformed "=" is false.
bool DecodeQ(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c != '=') {
      out.push_back(c);
    } else {
      const int high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
      const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
      if (low < 0) return false;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return true;
}

struct EncodedWord {
  std::optional<Charset> charset;  // nullopt: a label this program does not know
  size_t end = 0;                  // the index after "?="
};

// The encoded word "=?charset?B?text?=" or "...?Q?..." that begins at
// value[at], decoded into payload; false when there is none there or its
// text is broken. A charset label not known still makes a word (RFC 2047
// 6.2 lets a reader show its text): its bytes are read by the guess. The text of a word ends at the
// first "?", so a scan that fails never runs past the text of a later word:
// decoding a whole value stays linear. White space in the text is where a
// mailer folded the line inside the word, and goes.
bool DecodeEncodedWord(std::string_view value, size_t at, EncodedWord& word, std::string& payload) {
  constexpr size_t kLongestLabel = 64;
  const size_t labelBegin = at + 2;
  size_t labelEnd = labelBegin;
  while (labelEnd < value.size() && labelEnd - labelBegin <= kLongestLabel &&
         value[labelEnd] != '?' && !IsSpaceOrTab(value[labelEnd])) {
    ++labelEnd;
  }
  if (labelEnd == labelBegin || labelEnd + 2 >= value.size() || value[labelEnd] != '?' ||
      value[labelEnd + 2] != '?') {
    return false;
  }
  const std::string_view label = value.substr(labelBegin, labelEnd - labelBegin);
  const std::optional<Charset> charset = CharsetFromLabel(label);
  if (!charset && !std::all_of(label.begin(), label.end(), IsTokenChar)) return false;
  const char encoding = LowerAscii(value[labelEnd + 1]);
  if (encoding != 'b' && encoding != 'q') return false;
  const size_t textBegin = labelEnd + 3;
  size_t textEnd = textBegin;
  bool folded = false;
  while (textEnd < value.size() && value[textEnd] != '?') {
    folded = folded || IsSpaceOrTab(value[textEnd]);
    ++textEnd;
  }
  if (textEnd + 1 >= value.size() || value[textEnd] != '?' || value[textEnd + 1] != '=') {
    return false;
  }
  payload.clear();
  std::string_view text = value.substr(textBegin, textEnd - textBegin);
  std::string unfolded;
  if (folded) {
    std::remove_copy_if(text.begin(), text.end(), std::back_inserter(unfolded), IsSpaceOrTab);
    text = unfolded;
  }
  if (!(encoding == 'b' ? DecodeBase64(text, payload) : DecodeQ(text, payload))) return false;
  word.charset = charset;
  word.end = textEnd + 2;
  return true;
}

bool IsAllWhiteSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsSpaceOrTab);
}

// ---------------------------------------------------------------- structured fields

// The index after the white space and comments (nested, with quoted pairs)
// from text[i]; an unclosed comment runs to the end, and closed, when asked
// for, tells whether every comment closed.
size_t SkipCfws(std::string_view text, size_t i, bool* closed = nullptr) {
  size_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (depth == 0 && !IsSpaceOrTab(c) && c != '(') break;
    if (depth != 0 && IsDoubleByteAt(text, i)) {
      i += 2;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth != 0) {
      --depth;
    } else if (c == '\\' && depth != 0) {
      ++i;
    }
    ++i;
  }
  if (closed) *closed = depth == 0;
  return std::min(i, text.size());
}

size_t TokenEnd(std::string_view text, size_t i) {
  while (i < text.size() && IsTokenChar(text[i])) ++i;
  return i;
}

// The quoted string at text[at] (a '"') without its quotes and quoted pairs
// into out; returns the index after the closing quote (the end when there is
// none).
size_t ReadQuotedString(std::string_view text, size_t at, std::string& out) {
  size_t i = at + 1;
  while (i < text.size() && text[i] != '"') {
    if (IsDoubleByteAt(text, i)) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
    ++i;
  }
  return std::min(i + 1, text.size());
}

// An unquoted value up to the next ';' (mailers leave encoded words and
// spaces in them), without surrounding white space or a comment after a space.
std::string_view UnquotedValue(std::string_view raw) {
  std::string_view value = TrimOf(raw, kWhiteSpace);
  if (!value.empty() && value.back() == ')') {
    size_t depth = 0;
    for (size_t i = value.size(); i-- > 0;) {
      if (value[i] == ')') ++depth;
      if (value[i] == '(' && --depth == 0) {
        if (i != 0 && IsSpaceOrTab(value[i - 1])) value = TrimOf(value.substr(0, i), kWhiteSpace);
        break;
      }
    }
  }
  return value;
}

// Calls visit(name, value) for every "name=value" parameter after text[at]
// (a ';', or the end); a parameter without '=' is skipped.
template <typename Visit>
void ForEachParameter(std::string_view text, size_t at, Visit visit) {
  size_t i = at;
  std::string value;
  while (i < text.size()) {
    i = SkipCfws(text, i + 1);  // past the ';'
    const size_t nameEnd = TokenEnd(text, i);
    const std::string_view name = text.substr(i, nameEnd - i);
    i = SkipCfws(text, nameEnd);
    if (name.empty() || i >= text.size() || text[i] != '=') {
      i = text.find(';', i);
      continue;
    }
    i = SkipCfws(text, i + 1);
    value.clear();
    if (i < text.size() && text[i] == '"') {
      i = ReadQuotedString(text, i, value);
      i = text.find(';', i);
    } else {
      const size_t end = text.find(';', i);
      value = UnquotedValue(text.substr(i, end == kNone ? kNone : end - i));
      i = end;
    }
    visit(name, value);
  }
}

// A parameter that may come in the forms of RFC 2231: "name*=charset'lang'%XX",
// sections "name*0*=", "name*1=" ..., and the plain "name=" of RFC 2045 and
// RFC 2047.
class TextParameter {
 public:
  explicit TextParameter(std::string_view name) : name_(name) {}

  // False when name is not one of this parameter's forms.
  bool Take(std::string_view name, const std::string& value) {
    if (name.size() < name_.size() ||
        !EqualsIgnoringAsciiCase(name.substr(0, name_.size()), name_)) {
      return false;
    }
    std::string_view rest = name.substr(name_.size());
    if (rest.empty()) {
      if (!hasPlain_) plain_ = value;
      hasPlain_ = true;
      return true;
    }
    if (rest.front() != '*') return false;
    rest.remove_prefix(1);
    if (rest.empty()) {
      if (!hasWhole_) whole_ = value;
      hasWhole_ = true;
      return true;
    }
    const bool extended = rest.back() == '*';
    if (extended) rest.remove_suffix(1);
    if (rest.empty() || rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), IsAsciiDigit)) {
      return false;
    }
    size_t number = 0;
    for (const char c : rest) number = number * 10 + static_cast<size_t>(c - '0');
    // Mailers cut a long name into a few dozen sections at most; beyond
    // this the sections are not looked at.
    if (number < kMostSections && sections_.size() < kMostSections) {
      sections_.push_back({number, extended, value});
    }
    return true;
  }

  bool Present() const { return hasPlain_ || hasWhole_ || HasSectionZero(); }

  // The value in code page 932: the RFC 2231 form when there is one.
  std::string Decode(const CodePage& codePage) {
    Charset charset = Charset::kUnlabelled;
    std::string bytes;
    switch (Assemble(bytes, charset)) {
      case Form::kExtended:
        return Convert(codePage, charset, bytes);
      case Form::kPlain:
        return DecodeHeaderValue(codePage, bytes);
    }
    return bytes;
  }

  // The value's bytes as written, percent escapes of the RFC 2231 forms
  // undone: for a parameter that is ASCII by definition (boundary).
  std::string Bytes() {
    Charset charset = Charset::kUnlabelled;
    std::string bytes;
    Assemble(bytes, charset);
    return bytes;
  }

 private:
  static constexpr size_t kMostSections = 400;

  // kExtended: bytes in the charset named; kPlain: text that may hold
  // encoded words.
  enum class Form { kExtended, kPlain };

  Form Assemble(std::string& bytes, Charset& charset) {
    if (hasWhole_) {
      charset = AppendExtended(whole_, true, bytes);
      return Form::kExtended;
    }
    if (!HasSectionZero()) {
      bytes = plain_;
      return Form::kPlain;
    }
    std::stable_sort(sections_.begin(), sections_.end(),
                     [](const Section& a, const Section& b) { return a.number < b.number; });
    bool anyExtended = false;
    size_t expected = 0;
    for (const Section& section : sections_) {
      if (section.number < expected) continue;  // a repeated section
      if (section.number > expected) break;     // sections after a gap
      if (section.extended) {
        const Charset labelled = AppendExtended(section.value, expected == 0, bytes);
        if (expected == 0) charset = labelled;
        anyExtended = true;
      } else {
        bytes += section.value;
      }
      ++expected;
    }
    // Some mailers cut an RFC 2047 value into plain sections.
    return anyExtended ? Form::kExtended : Form::kPlain;
  }

  struct Section {
    size_t number;
    bool extended;
    std::string value;
  };

  bool HasSectionZero() const {
    return std::any_of(sections_.begin(), sections_.end(),
                       [](const Section& s) { return s.number == 0; });
  }

  // Percent-decodes value into bytes; with first, the value begins with
  // "charset'language'" (kept whole when it lacks the two quotes), and the
  // charset it names is returned.
  static Charset AppendExtended(std::string_view value, bool first, std::string& bytes) {
    Charset charset = Charset::kUnlabelled;
    if (first) {
      const size_t charsetEnd = value.find('\'');
      const size_t languageEnd = charsetEnd == kNone ? kNone : value.find('\'', charsetEnd + 1);
      if (languageEnd != kNone) {
        charset = CharsetFromLabel(value.substr(0, charsetEnd)).value_or(Charset::kUnlabelled);
        value.remove_prefix(languageEnd + 1);
      }
    }
    for (size_t i = 0; i < value.size(); ++i) {
      const int high = value[i] == '%' && i + 2 < value.size() ? HexDigitValue(value[i + 1]) : -1;
      const int low = high >= 0 ? HexDigitValue(value[i + 2]) : -1;
      if (low < 0) {
        bytes.push_back(value[i]);
      } else {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
      }
    }
    return charset;
  }

  // An RFC 2231 value without a charset (or with one not known) is read by
  // the guess, as raw header text is.
  static std::string Convert(const CodePage& codePage, Charset charset, std::string_view bytes) {
    if (charset == Charset::kUnlabelled) charset = GuessCharset(bytes);
    std::string converted;
    Cp932Converter(codePage, charset).Append(bytes, converted);
    return converted;
  }

  std::string_view name_;
  std::string plain_;
  bool hasPlain_ = false;
  std::string whole_;
  bool hasWhole_ = false;
  std::vector<Section> sections_;
};

// The value of a plain parameter (charset, boundary): the first one wins.
void TakePlain(std::string_view wanted, std::string_view name, const std::string& value,
               std::string& out, bool& found) {
  if (!found && EqualsIgnoringAsciiCase(name, wanted)) {
    out = value;
    found = true;
  }
}

// ---------------------------------------------------------------- Date

// The number of minLength to maxLength digits; -1 otherwise.
int Number(std::string_view digits, size_t minLength, size_t maxLength) {
  if (digits.size() < minLength || digits.size() > maxLength) return -1;
  int number = 0;
  for (const char c : digits) number = number * 10 + (c - '0');
  return number;
}

struct DateTime {
  int hour;
  int minute;
  int second;
};

class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : text_(text) {}

  // False at a comment that does not close.
  bool SkipCfws() {
    bool closed = true;
    i_ = boxferry::SkipCfws(text_, i_, &closed);
    return closed;
  }

  bool AtEnd() const { return i_ >= text_.size(); }

  char Peek() const { return AtEnd() ? '\0' : text_[i_]; }

  bool Take(char c) {
    if (AtEnd() || text_[i_] != c) return false;
    ++i_;
    return true;
  }

  std::string_view Letters() { return Run(IsAsciiLetter); }
  std::string_view Digits() { return Run(IsAsciiDigit); }

  // The rest of a time whose hour digits were just read: ":" or "." between
  // the parts, white space around them allowed; seconds that do not read are
  // skipped and taken as 0.
  std::optional<DateTime> TimeAfterHour(std::string_view hourDigits) {
    const int hour = Number(hourDigits, 1, 2);
    if (hour < 0 || hour > 23) return std::nullopt;
    SkipCfws();
    const char separator = Peek();
    if (separator != ':' && separator != '.') return std::nullopt;
    Take(separator);
    SkipCfws();
    const int minute = Number(Digits(), 1, 2);
    if (minute < 0 || minute > 59) return std::nullopt;
    DateTime time{hour, minute, 0};
    SkipCfws();
    if (Take(separator)) {
      SkipCfws();
      const int second = Number(Digits(), 1, 2);
      if (second >= 0 && second <= 60) {
        time.second = second;
      } else {
        while (!AtEnd() && !IsSpaceOrTab(Peek()) && Peek() != '(') ++i_;
      }
    }
    return time;
  }

 private:
  template <typename Is>
  std::string_view Run(Is is) {
    const size_t begin = i_;
    while (i_ < text_.size() && is(text_[i_])) ++i_;
    return text_.substr(begin, i_ - begin);
  }

  std::string_view text_;
  size_t i_ = 0;
};

void AppendTwoDigits(std::string& out, int number) {
  out.push_back(static_cast<char>('0' + number / 10));
  out.push_back(static_cast<char>('0' + number % 10));
}

constexpr std::array<std::string_view, 12> kFullMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string DecodeHeaderValue(const CodePage& codePage, std::string_view value) {
  // Raw 8-bit text outside encoded words (RFC 6532 allows UTF-8; mailers
  // write EUC-JP or Shift_JIS unlabelled) is read by a guess.
  const bool eightBit = !IsAsciiBytes(value);
  const Charset raw = eightBit ? GuessCharset(value) : Charset::kUnlabelled;
  const bool rawKept = raw == Charset::kUnlabelled || raw == Charset::kShiftJis;
  if (value.find("=?") == kNone && value.find('\x1B') == kNone && rawKept) {
    return std::string(value);
  }
  std::string out;
  out.reserve(value.size());
  // The text outside encoded words keeps its JIS shift state from one piece
  // to the next; each run of encoded words starts afresh.
  Cp932Converter rawText(codePage, rawKept ? Charset::kUnlabelled : raw);
  // The decoded bytes of adjacent words of one charset are converted
  // together: encoders split a character across two words.
  std::string words;
  std::optional<Charset> wordsCharset;
  bool afterWord = false;
  const auto convertWords = [&] {
    if (afterWord) {
      const Charset charset = wordsCharset ? *wordsCharset : GuessCharset(words);
      Cp932Converter(codePage, charset).Append(words, out);
    }
    words.clear();
    afterWord = false;
  };
  std::string payload;
  size_t rawBegin = 0;
  size_t at = value.find("=?");
  while (at != kNone) {
    EncodedWord word;
    if (!DecodeEncodedWord(value, at, word, payload)) {
      at = value.find("=?", at + 1);
      continue;
    }
    const std::string_view between = value.substr(rawBegin, at - rawBegin);
    if (!afterWord || !IsAllWhiteSpace(between)) {
      convertWords();
      rawText.Append(between, out);
    } else if (word.charset != wordsCharset) {
      convertWords();
    }
    words += payload;
    wordsCharset = word.charset;
    afterWord = true;
    rawBegin = word.end;
    at = value.find("=?", rawBegin);
  }
  convertWords();
  rawText.Append(value.substr(rawBegin), out);
  return out;
}

std::string DecodeSubjectLine(const CodePage& codePage, std::string_view line) {
  const size_t colon = line.find(':');
  std::string subject = "Subject:";
  if (colon != kNone) subject += DecodeHeaderValue(codePage, line.substr(colon + 1));
  // Below 0x40, so never the trail byte of a double-byte character.
  std::replace_if(
      subject.begin(), subject.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  return subject;
}

std::optional<std::string> NormalizeDateLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == kNone ||
      !EqualsIgnoringAsciiCase(TrimOf(line.substr(0, colon), kWhiteSpace), "Date")) {
    return std::nullopt;
  }
  DateScanner scan(line.substr(colon + 1));
  const auto monthNumber = [](std::string_view name) {
    for (size_t n = 0; n < kMonthNames.size(); ++n) {
      if (EqualsIgnoringAsciiCase(name, kMonthNames[n]) ||
          EqualsIgnoringAsciiCase(name, kFullMonthNames[n])) {
        return static_cast<int>(n);
      }
    }
    return -1;
  };
  // A word before the day is a weekday, written short or in full; mailers
  // also put the month first ("Fri Aug 18 14:03:00 2000").
  scan.SkipCfws();
  int month = -1;
  std::string_view word = scan.Letters();
  if (!word.empty() && monthNumber(word) < 0) {
    scan.SkipCfws();
    scan.Take(',');
    scan.SkipCfws();
    word = scan.Letters();
  }
  if (!word.empty()) {
    month = monthNumber(word);
    if (month < 0) return std::nullopt;
    scan.SkipCfws();
  }
  const int day = Number(scan.Digits(), 1, 2);
  if (day < 1 || day > 31) return std::nullopt;
  scan.SkipCfws();
  scan.Take(',');
  scan.SkipCfws();
  if (month < 0) {
    month = monthNumber(scan.Letters());
    if (month < 0) return std::nullopt;
    scan.SkipCfws();
  }
  // The year, and the time after it or (asctime) before it. Of the time,
  // hours and minutes are what the title shows; seconds that do not read are
  // taken as 0, and a zone that does not read is left out.
  std::string_view yearDigits = scan.Digits();
  std::optional<DateTime> time;
  if (scan.Peek() == ':' || scan.Peek() == '.') {
    time = scan.TimeAfterHour(yearDigits);
    scan.SkipCfws();
    yearDigits = scan.Digits();
  } else {
    scan.SkipCfws();
    time = scan.TimeAfterHour(scan.Digits());
  }
  int year = Number(yearDigits, 2, 4);
  if (year < 0) return std::nullopt;
  if (yearDigits.size() == 2) year += year < 50 ? 2000 : 1900;
  if (yearDigits.size() == 3) year += 1900;
  std::string zone;
  if (time) {
    scan.SkipCfws();
    if (const char sign = scan.Peek(); sign == '+' || sign == '-') {
      scan.Take(sign);
      const std::string_view digits = scan.Digits();
      if (digits.size() == 4 && !IsAsciiLetter(scan.Peek())) {
        zone.push_back(sign);
        zone += digits;
      }
    } else if (const std::string_view letters = scan.Letters();
               letters.size() <= 5 && !IsAsciiDigit(scan.Peek())) {
      zone = letters;
    }
  }

  std::string out = "Date: ";
  out += std::to_string(day);
  out += ' ';
  out += kMonthNames[static_cast<size_t>(month)];
  out += ' ';
  const std::string yearText = std::to_string(year);
  out.append(4 - std::min<size_t>(4, yearText.size()), '0');
  out += yearText;
  if (!time) return out;
  out += ' ';
  AppendTwoDigits(out, time->hour);
  out += ':';
  AppendTwoDigits(out, time->minute);
  out += ':';
  AppendTwoDigits(out, time->second);
  if (!zone.empty()) {
    out += ' ';
    out += zone;
  }
  return out;
}

MediaType ParseContentType(const CodePage& codePage, std::string_view value) {
  MediaType media;
  size_t i = SkipCfws(value, 0);
  const size_t typeEnd = TokenEnd(value, i);
  const std::string_view type = value.substr(i, typeEnd - i);
  i = SkipCfws(value, typeEnd);
  if (!type.empty() && i < value.size() && value[i] == '/') {
    i = SkipCfws(value, i + 1);
    const size_t subtypeEnd = TokenEnd(value, i);
    if (subtypeEnd != i) {
      media.type = LowerCase(type);
      media.subtype = LowerCase(value.substr(i, subtypeEnd - i));
      i = subtypeEnd;
    }
  }
  // A type that does not parse still leaves its parameters (the charset).
  bool hasCharset = false;
  TextParameter name("name");
  TextParameter boundary("boundary");
  ForEachParameter(value, value.find(';', i),
                   [&](std::string_view parameter, const std::string& v) {
                     if (name.Take(parameter, v) || boundary.Take(parameter, v)) return;
                     TakePlain("charset", parameter, v, media.charset, hasCharset);
                   });
  media.hasName = name.Present();
  if (media.hasName) media.name = name.Decode(codePage);
  if (boundary.Present()) media.boundary = boundary.Bytes();
  return media;
}

Disposition ParseContentDisposition(const CodePage& codePage, std::string_view value) {
  Disposition disposition;
  const size_t typeBegin = SkipCfws(value, 0);
  const size_t typeEnd = TokenEnd(value, typeBegin);
  disposition.attachment =
      EqualsIgnoringAsciiCase(value.substr(typeBegin, typeEnd - typeBegin), "attachment");
  TextParameter filename("filename");
  ForEachParameter(
      value, value.find(';', typeEnd),
      [&](std::string_view parameter, const std::string& v) { filename.Take(parameter, v); });
  disposition.hasFilename = filename.Present();
  if (disposition.hasFilename) disposition.filename = filename.Decode(codePage);
  return disposition;
}

TransferEncoding ParseTransferEncoding(std::string_view value) {
  const std::string_view name = TrimOf(value, kWhiteSpace);
  if (EqualsIgnoringAsciiCase(name, "base64")) return TransferEncoding::kBase64;
  if (EqualsIgnoringAsciiCase(name, "quoted-printable")) return TransferEncoding::kQuotedPrintable;
  return TransferEncoding::kIdentity;
}

}  // namespace boxferry
