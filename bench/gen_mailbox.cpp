/*
 * Builds synthetic mailboxes in memory, message by message, and writes them out as InBox.mbx
 * files. Header and Body write plain code page 932 mail. RawHeader and BodyLines run those same
 * two and take their output apart, so that the part writers can encode it again as MIME. A message
 * is header lines, a blank line, body lines and a line with a single dot, and all writers work by
 * appending to a caller's string. One Random is passed by reference through the whole run, so
 * adding, dropping or moving a single draw changes all the mail that comes after it.
 */
#include "gen_mailbox.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace boxferry::bench {

namespace {

// mt19937_64 is specified to the bit; the distributions of <random> are not,
// so the bounds are taken by hand to give the same mailboxes everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  // The bound must not be 0, as it is the divisor.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(engine_() % bound); }
  // Both ends are included: Between(1, 4) is 1 + Below(4), so 1 to 4. It needs low <= high.
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(static_cast<uint32_t>(N))];
  }

 private:
  std::mt19937_64 engine_;
};

void Put(std::string& out, unsigned lead, unsigned trail) {
  out += static_cast<char>(lead);
  out += static_cast<char>(trail);
}

// Code page 932 characters of the kinds Japanese mail is made of.
void Hiragana(Random& random, std::string& out) { Put(out, 0x82, random.Between(0x9F, 0xF1)); }
void Katakana(Random& random, std::string& out) {
  unsigned trail = random.Between(0x40, 0x95);
  // 0x7F is not a trail byte in code page 932, so it moves up to 0x80, which therefore comes up
  // twice as often as its neighbours.
  if (trail == 0x7F) ++trail;
  Put(out, 0x83, trail);
}
// The rows of level 1 kanji between 0x89 and 0x97 are fully assigned.
void Kanji(Random& random, std::string& out) {
  // The trail is drawn before the lead; swapping the two draws would give other characters for the
  // same seed. Trail bytes can be ASCII values such as 0x5C, but never CR or LF, so searching the
  // text for CR LF cannot hit the middle of a character.
  unsigned trail = random.Between(0x40, 0xFB);
  if (trail == 0x7F) ++trail;
  Put(out, random.Between(0x89, 0x97), trail);
}
void FullWidthAlnum(Random& random, std::string& out) {
  switch (random.Below(3)) {
    case 0:
      Put(out, 0x82, random.Between(0x4F, 0x58));  // digits
      break;
    case 1:
      Put(out, 0x82, random.Between(0x60, 0x79));  // capitals
      break;
    default:
      Put(out, 0x82, random.Between(0x81, 0x9A));  // small letters
  }
}
void HalfWidthKatakana(Random& random, std::string& out) {
  // One byte, not two. 0xB1 to 0xDD lies between the two lead byte ranges of IsLead932, so ToJis
  // can tell these from the first half of a double-byte character.
  out += static_cast<char>(random.Between(0xB1, 0xDD));
}

constexpr std::string_view kIdeographicSpace = "\x81\x40";
// 、。・「」（）ー！
constexpr std::array<std::string_view, 9> kPunctuation = {"\x81\x41", "\x81\x42", "\x81\x45",
                                                          "\x81\x75", "\x81\x76", "\x81\x69",
                                                          "\x81\x6A", "\x81\x5B", "\x81\x49"};
// The characters a file name may not hold, and their full-width forms
// (：／？＊＜＞｜＼).
constexpr std::array<std::string_view, 17> kForbidden = {
    ":",        "/",        "?",        "*",        "\"",       "<",
    ">",        "|",        "\\",       "\x81\x46", "\x81\x5E", "\x81\x48",
    "\x81\x96", "\x81\x83", "\x81\x84", "\x81\x62", "\x81\x5F"};

constexpr std::array<std::string_view, 40> kWords = {
    "the",      "meeting",  "schedule", "report", "please", "review", "attached", "file",
    "thanks",   "for",      "your",     "reply",  "we",     "will",   "send",     "update",
    "project",  "deadline", "next",     "week",   "server", "backup", "release",  "notes",
    "customer", "order",    "invoice",  "and",    "is",     "on",     "to",       "of",
    "a",        "new",      "version",  "test",   "result", "check",  "data",     "list"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 6> kNames = {"tanaka",    "suzuki", "sato",
                                                    "takahashi", "ito",    "watanabe"};
constexpr std::array<std::string_view, 4> kDomains = {"example.jp", "example.com", "example.net",
                                                      "example.org"};

// A Japanese phrase of about byteLength bytes: kanji with hiragana endings,
// katakana words, punctuation, now and then full-width letters.
void JapanesePhrase(Random& random, std::string& out, size_t byteLength) {
  // The length is a lower bound counted from what out already holds. A run that has begun is
  // finished, so that no character is cut in half: with one byte to go, three kanji and four
  // hiragana still add 14 bytes, 13 too many.
  const size_t end = out.size() + byteLength;
  while (out.size() < end) {
    const uint32_t kind = random.Below(100);
    if (kind < 55) {
      for (uint32_t i = random.Between(1, 3); i > 0; --i) Kanji(random, out);
      for (uint32_t i = random.Between(1, 4); i > 0; --i) Hiragana(random, out);
    } else if (kind < 75) {
      for (uint32_t i = random.Between(3, 6); i > 0; --i) Katakana(random, out);
    } else if (kind < 85) {
      out += random.Pick(kPunctuation);
    } else if (kind < 92) {
      for (uint32_t i = random.Between(2, 4); i > 0; --i) FullWidthAlnum(random, out);
    } else if (kind < 96) {
      out += kIdeographicSpace;
    } else {
      for (uint32_t i = random.Between(3, 6); i > 0; --i) HalfWidthKatakana(random, out);
    }
  }
}

void EnglishPhrase(Random& random, std::string& out, size_t byteLength) {
  const size_t end = out.size() + byteLength;
  bool first = true;
  while (out.size() < end) {
    // The separator goes before each word but the first, so a phrase joins directly onto whatever
    // the caller has put in out, such as "Re: " or a forbidden character.
    if (!first) out += random.Chance(8) ? ", " : " ";
    first = false;
    out += random.Pick(kWords);
  }
  if (random.Chance(60)) out += '.';
}

std::string Address(Random& random) {
  std::string address(random.Pick(kNames));
  address += std::to_string(random.Below(1000));
  address += '@';
  address += random.Pick(kDomains);
  return address;
}

std::string TwoDigits(uint32_t value) {
  // Holds for values below 100 only: 7 gives "07", while 100 would give a colon as its first
  // character.
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

void Line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// Appends the header lines without the blank line that ends a header. Plain mail gets it from the
// caller; RawHeader relies on its absence, since a Content-Type still has to follow there.
void Header(Random& random, std::string& out, uint64_t number) {
  const std::string from = Address(random);
  // 28 is the last day that all twelve months have. The weekday below is drawn on its own and need
  // not fit the date.
  const uint32_t day = random.Between(1, 28);
  const std::string_view month = random.Pick(kMonths);
  const std::string time = TwoDigits(random.Below(24)) + ":" + TwoDigits(random.Below(60)) + ":" +
                           TwoDigits(random.Below(60));
  std::string date = "Date: ";
  // With a weekday the day and month tokens move one place on.
  if (random.Chance(60)) date += std::string(random.Pick(kWeekdays)) + ", ";
  date += std::to_string(day) + " ";
  // One month in twenty is written in small letters, "Jan" as "jan", by adding the distance
  // between 'a' and 'A' to its first letter.
  date += random.Chance(5)
              ? std::string{static_cast<char>(month[0] + 'a' - 'A'), month[1], month[2]}
              : std::string(month);
  date += " 2000 " + time + " +0900";

  Line(out, "Return-Path: <" + from + ">");
  Line(out, "Received: from mail." + std::string(random.Pick(kDomains)) + " (mail [192.0.2." +
                std::to_string(random.Below(256)) + "])");
  // substr(6) drops "Date: ", leaving the bare date for this folded Received line. A message that
  // gets no Date line further down still carries its date here.
  Line(out, "\tby mx.example.jp (8.9.3/3.7W) with ESMTP id M" + std::to_string(number) + "; " +
                date.substr(6));
  Line(out, "Message-ID: <2000" + std::to_string(number) + "." +
                std::to_string(random.Below(1u << 20)) + "@" + std::string(random.Pick(kDomains)) +
                ">");
  Line(out, "From: " + from);
  Line(out, "To: " + Address(random));
  if (random.Chance(85)) Line(out, date);

  std::string subject = "Subject: ";
  // Of 100 subjects about 30 begin with "Re: ", 5 with "Fw: " and 15 with a mailing list number;
  // the other half has no prefix.
  const uint32_t prefix = random.Below(100);
  if (prefix < 30) {
    subject += "Re: ";
  } else if (prefix < 35) {
    subject += "Fw: ";
  } else if (prefix < 50) {
    subject += "[ml:" + std::to_string(random.Between(1000, 9999)) + "] ";
  }
  const uint32_t kind = random.Below(100);
  if (kind < 55) {
    JapanesePhrase(random, subject, random.Between(8, 48));
  } else if (kind < 85) {
    EnglishPhrase(random, subject, random.Between(6, 50));
  } else {
    EnglishPhrase(random, subject, random.Between(4, 16));
    subject += kIdeographicSpace;
    JapanesePhrase(random, subject, random.Between(6, 24));
  }
  // None, one or two characters that a file name may not hold, each followed by a short English
  // phrase, so they stand inside the title and not at its end.
  for (uint32_t i = random.Below(3); i > 0; --i) {
    subject += random.Pick(kForbidden);
    EnglishPhrase(random, subject, random.Between(2, 8));
  }
  if (random.Chance(3)) {
    // The first 9 characters are "Subject: ". The fixed text takes the first line, and the subject
    // made above moves to a continuation line that begins with a space. RawHeader knows that line
    // by its space.
    Line(out, subject.substr(0, 9) + "first line of a folded subject");
    Line(out, " " + subject.substr(9));
  } else {
    Line(out, subject);
  }
  Line(out, "MIME-Version: 1.0");
  Line(out, "Content-Type: text/plain; charset=Shift_JIS");
  Line(out, "Content-Transfer-Encoding: 8bit");
  if (random.Chance(50)) Line(out, "X-Mailer: Becky! ver. 2.00");
}

void Body(Random& random, std::string& out) {
  // Counts rounds of the loop, not lines: a round that makes a blank run writes up to four lines.
  const uint32_t lines = random.Chance(10) ? random.Between(60, 200) : random.Between(4, 40);
  for (uint32_t i = 0; i < lines; ++i) {
    std::string line;
    const uint32_t kind = random.Below(100);
    if (kind < 30) {
      JapanesePhrase(random, line, random.Between(20, 72));
    } else if (kind < 60) {
      EnglishPhrase(random, line, random.Between(20, 72));
    } else if (kind < 70) {
      line = "> ";
      if (random.Chance(50)) {
        JapanesePhrase(random, line, random.Between(10, 60));
      } else {
        EnglishPhrase(random, line, random.Between(10, 60));
      }
    } else if (kind < 76) {
      // Indented, with ordinary or ideographic spaces, and trailing spaces.
      line = random.Chance(50) ? std::string(random.Between(1, 8), ' ')
                               : std::string(kIdeographicSpace);
      JapanesePhrase(random, line, random.Between(10, 50));
      line += std::string(random.Below(4), ' ');
    } else if (kind < 90) {
      // A blank run, sometimes of spaces only.
      for (uint32_t j = random.Between(1, 4); j > 1; --j) {
        Line(out, random.Chance(20) ? std::string(random.Between(1, 4), ' ') : std::string());
      }
    } else if (kind < 93) {
      // ".." is a line of one dot as the mailbox stores it. A bare "." here would end the message
      // early; no other kind of line in this loop begins with a dot.
      line = random.Chance(50) ? "--" : "..";
    } else if (kind < 97) {
      line = "Tel: 03-" + std::to_string(random.Between(1000, 9999)) + "-" +
             std::to_string(random.Between(1000, 9999));
    } else {
      line = "http://www." + std::string(random.Pick(kDomains)) + "/" +
             std::to_string(random.Below(100000)) + ".html";
    }
    Line(out, line);
  }
  // The terminator. BodyLines counts on it being the last line and removes it.
  Line(out, ".");
}

// ---- received mail, still MIME encoded ----------------------------------------

bool IsLead932(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Code page 932 text as ISO-2022-JP: double-byte codes to JIS row and cell
// arithmetically, half-width katakana through ESC ( I.
std::string ToJis(std::string_view text) {
  // The character set that the last escape sequence selected. shift writes a new sequence only
  // when the set changes, so a run of kanji costs one escape and not one for each character.
  enum { kAscii, kKana, kJis } mode = kAscii;
  std::string out;
  auto shift = [&](decltype(mode) wanted) {
    if (mode == wanted) return;
    out += wanted == kAscii ? "\x1b(B" : wanted == kKana ? "\x1b(I" : "\x1b$B";
    mode = wanted;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (IsLead932(b) && i + 1 < text.size()) {
      const auto t = static_cast<unsigned char>(text[++i]);
      // Each lead byte covers two JIS rows of 94 cells; trails from 0x9F on belong to the second
      // row. The 0xC1 closes the gap between leads 0x9F and 0xE0, and the 0x20 skips the unused
      // trail 0x7F. For 0x82 0xA0: row 1 * 2 + 0x21 = 0x23, plus 1 is 0x24, cell 0xA0 - 0x7E =
      // 0x22. Rows stay within 0x7E for leads up to 0xEF; the generator uses none above 0x97.
      unsigned row = (b < 0xA0 ? b - 0x81u : b - 0xC1u) * 2 + 0x21;
      unsigned cell = t >= 0x9F ? t - 0x7Eu : t - (t < 0x7F ? 0x1Fu : 0x20u);
      if (t >= 0x9F) ++row;
      shift(kJis);
      out += static_cast<char>(row);
      out += static_cast<char>(cell);
    } else if (b >= 0xA1 && b <= 0xDF) {
      shift(kKana);
      out += static_cast<char>(b - 0x80);
    } else {
      shift(kAscii);
      out += static_cast<char>(b);
    }
  }
  // Back to ASCII at the end, so that each result stands alone: the "?=" of an encoded word, a
  // closing tag or the next line is then read as ASCII.
  shift(kAscii);
  return out;
}

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view data) {
  std::string out;
  // Three bytes make 24 bits, written as four characters of 6 bits. Bytes missing from the last
  // group count as zero and their characters become '='. "A" is 0x41, group 0x410000, indexes 16
  // and 16, so "QQ==".
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16;
    if (i + 1 < data.size())
      group |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
    if (i + 2 < data.size()) group |= static_cast<unsigned char>(data[i + 2]);
    out += kBase64[(group >> 18) & 63];
    out += kBase64[(group >> 12) & 63];
    out += i + 1 < data.size() ? kBase64[(group >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kBase64[group & 63] : '=';
  }
  return out;
}

// data in base64 lines of 76 characters.
void Base64Lines(std::string& out, std::string_view data) {
  const std::string text = Base64(data);
  // 76 is a multiple of 4, so no group is split between lines; a full line holds 57 bytes. Empty
  // data writes no line at all.
  for (size_t i = 0; i < text.size(); i += 76) Line(out, std::string_view(text).substr(i, 76));
}

// One line of text in quoted-printable lines of at most 76 characters.
void QuotedPrintableLine(std::string& out, std::string_view line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  auto escaped = [](unsigned char b) { return std::string{'=', kHex[b >> 4], kHex[b & 15]}; };
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes are encoded one by one, not as characters, so a double-byte character may come out
    // half escaped: 0x83 0x41 becomes "=83A".
    std::string piece = b >= 0x80 || c == '=' ? escaped(b) : std::string(1, c);
    // 75 leaves room for the '=' of a soft line break. A piece is added whole or goes to the next
    // line, so an escape is never cut: 74 characters and a piece of 3 would make 77, so the 74 go
    // out with '=' as a line of 75.
    if (encoded.size() + piece.size() > 75) {
      Line(out, encoded + "=");
      encoded.clear();
    }
    // A dot that begins a line is encoded too, so that no line is a terminator.
    if (encoded.empty() && c == '.') piece = escaped(b);
    encoded += piece;
  }
  Line(out, encoded);
}

// A line as the mailbox stores it: one that starts with a dot gets another.
std::string Stored(std::string line) {
  if (line.starts_with('.')) line.insert(0, 1, '.');
  return line;
}

// The body lines of Body as text, without the terminator.
std::vector<std::string> BodyLines(Random& random) {
  std::string text;
  Body(random, text);
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at each CR LF. Blank lines are kept as empty strings, and nothing is left over, since
  // Body ends with a line end.
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.emplace_back(text, start, end - start);
    start = end + 2;
  }
  lines.pop_back();  // "."
  return lines;
}

// The header of Header with its subject as an ISO-2022-JP encoded word and
// no Content-Type yet.
void RawHeader(Random& random, std::string& out, uint64_t number) {
  std::string header;
  Header(random, header, number);
  size_t start = 0;
  for (size_t end = header.find("\r\n"); end != std::string::npos;
       end = header.find("\r\n", start)) {
    const std::string_view line(header.data() + start, end - start);
    start = end + 2;
    // Content- lines go because the part writers add their own. Lines that begin with a space go
    // too: of a folded subject only the fixed first line is encoded. The folded Received line
    // begins with a tab and stays.
    if (line.starts_with("Content-") || line.starts_with(" ")) continue;
    if (line.starts_with("Subject: ")) {
      Line(out, "Subject: =?ISO-2022-JP?B?" + Base64(ToJis(line.substr(9))) + "?=");
    } else {
      Line(out, line);
    }
  }
}

void JisPart(std::string& out, const std::vector<std::string>& lines) {
  Line(out, "Content-Type: text/plain; charset=ISO-2022-JP");
  Line(out, "Content-Transfer-Encoding: 7bit");
  Line(out, "");
  // The dot is doubled after the conversion, on the bytes that the mailbox will hold. A line ".."
  // from Body thus becomes "...".
  for (const std::string& line : lines) Line(out, Stored(ToJis(line)));
}

void Base64TextPart(std::string& out, const std::vector<std::string>& lines) {
  Line(out, "Content-Type: text/plain; charset=Shift_JIS");
  Line(out, "Content-Transfer-Encoding: base64");
  Line(out, "");
  std::string text;
  // The line ends are encoded along with the text, so decoding gives back the lines. No dot needs
  // doubling, as base64 has none in its alphabet.
  for (const std::string& line : lines) text += line + "\r\n";
  Base64Lines(out, text);
}

void QuotedPrintableTextPart(std::string& out, const std::vector<std::string>& lines) {
  Line(out, "Content-Type: text/plain; charset=Shift_JIS");
  Line(out, "Content-Transfer-Encoding: quoted-printable");
  Line(out, "");
  for (const std::string& line : lines) QuotedPrintableLine(out, line);
}

// Random bytes of minKiB to maxKiB KiB, in base64.
void AttachmentPart(Random& random, std::string& out, const std::string& name, uint32_t minKiB,
                    uint32_t maxKiB) {
  Line(out, "Content-Type: application/octet-stream; name=\"" + name + "\"");
  Line(out, "Content-Transfer-Encoding: base64");
  Line(out, "Content-Disposition: attachment; filename=\"" + name + "\"");
  Line(out, "");
  std::string data(random.Between(minKiB, maxKiB) * 1024, '\0');
  // One draw for each byte, so the size of an attachment also decides where the sequence stands
  // for the next message.
  for (char& c : data) c = static_cast<char>(random.Below(256));
  Base64Lines(out, data);
}

// RawHeader leaves the header open, so the first Content-Type written below, of a part writer or
// of a multipart, still belongs to the message header. The kinds come at about 35, 20, 15, 20 and
// 10 in 100.
void RawMessage(Random& random, std::string& out, uint64_t number) {
  RawHeader(random, out, number);
  const std::vector<std::string> lines = BodyLines(random);
  const uint32_t kind = random.Below(100);
  if (kind < 35) {
    JisPart(out, lines);
  } else if (kind < 55) {
    Base64TextPart(out, lines);
  } else if (kind < 70) {
    QuotedPrintableTextPart(out, lines);
  } else if (kind < 90) {
    // This boundary contains '=', which a MIME parameter may hold only in quotes, so the quotes
    // below are needed. The "alt" boundary is a plain word and goes without.
    const std::string boundary = "----=_Part_" + std::to_string(number);
    Line(out, "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
    Line(out, "");
    Line(out, "--" + boundary);
    JisPart(out, lines);
    // Counts down, so two attachments are data2.bin and then data1.bin.
    for (uint32_t n = random.Between(1, 2); n > 0; --n) {
      Line(out, "--" + boundary);
      AttachmentPart(random, out, "data" + std::to_string(n) + ".bin", 2, 64);
    }
    Line(out, "--" + boundary + "--");
  } else {
    const std::string boundary = "alt" + std::to_string(number);
    Line(out, "Content-Type: multipart/alternative; boundary=" + boundary);
    Line(out, "");
    Line(out, "--" + boundary);
    JisPart(out, lines);
    Line(out, "--" + boundary);
    Line(out, "Content-Type: text/html; charset=ISO-2022-JP");
    Line(out, "");
    // The tag comes first, so no line can begin with a dot and Stored is not needed.
    for (const std::string& line : lines) Line(out, "<div>" + ToJis(line) + "</div>");
    Line(out, "--" + boundary + "--");
  }
  Line(out, ".");
}

// Received mail of text parts: what decoding works on byte by byte. The
// attachments, counted rather than written, are few and small.
void RawTextMessage(Random& random, std::string& out, uint64_t number) {
  RawHeader(random, out, number);
  const std::vector<std::string> lines = BodyLines(random);
  // About 40, 25, 25, 7 and 3 in 100; only the last kind carries an attachment.
  const uint32_t kind = random.Below(100);
  if (kind < 40) {
    JisPart(out, lines);
  } else if (kind < 65) {
    Base64TextPart(out, lines);
  } else if (kind < 90) {
    QuotedPrintableTextPart(out, lines);
  } else if (kind < 97) {
    const std::string boundary = "alt" + std::to_string(number);
    Line(out, "Content-Type: multipart/alternative; boundary=" + boundary);
    Line(out, "");
    Line(out, "--" + boundary);
    JisPart(out, lines);
    Line(out, "--" + boundary);
    // The two alternatives differ in charset and encoding, so a reader has to switch both within
    // one message.
    Line(out, "Content-Type: text/html; charset=Shift_JIS");
    Line(out, "Content-Transfer-Encoding: quoted-printable");
    Line(out, "");
    for (const std::string& line : lines) QuotedPrintableLine(out, "<p>" + line + "</p>");
    Line(out, "--" + boundary + "--");
  } else {
    const std::string boundary = "----=_Text_" + std::to_string(number);
    Line(out, "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
    Line(out, "");
    Line(out, "--" + boundary);
    JisPart(out, lines);
    Line(out, "--" + boundary);
    AttachmentPart(random, out, "data.bin", 1, 8);
    Line(out, "--" + boundary + "--");
  }
  Line(out, ".");
}

void MakeFolder(const std::string& path) {
  // A folder that is already there is accepted, so a run can be repeated over an old one. Only the
  // last level is made, which is why callers create the home before the user folders.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + path);
  }
}

}  // namespace

uint64_t GenerateMailbox(const std::string& folder, uint64_t messages, uint64_t seed) {
  Random random(seed);
  MakeFolder(folder);
  MakeFolder(folder + "/User0");
  const std::string path = folder + "/User0/InBox.mbx";
  // "wb" empties a mailbox left by an earlier run.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  uint64_t bytes = 0;
  std::string message;
  // Draws just as GenerateBeckyHome does for plain mail, so with the same seed this mailbox begins
  // like that home's User0. No messages gives an empty file and the result 0.
  for (uint64_t number = 1; number <= messages; ++number) {
    message.clear();
    Header(random, message, number);
    Line(message, "");
    Body(random, message);
    if (std::fwrite(message.data(), 1, message.size(), file) != message.size()) {
      std::fclose(file);
      throw std::runtime_error("cannot write " + path);
    }
    bytes += message.size();
  }
  // Buffered bytes may reach the disk only now, so a full disk can show up here although each
  // fwrite succeeded.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
  return bytes;
}

GeneratedHome GenerateBeckyHome(const std::string& folder, uint64_t totalBytes, uint64_t seed,
                                MailKind kind) {
  GeneratedHome home;
  // One sequence for all ten slots, so their mail differs; the message numbers run on from slot to
  // slot as well.
  Random random(seed);
  MakeFolder(folder);
  for (int slot = 0; slot < 10; ++slot) {
    const std::string user = folder + "/User" + std::to_string(slot);
    MakeFolder(user);
    const std::string path = user + "/InBox.mbx";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    // Whole division: a total below 10 gives ten empty mailboxes. Otherwise each mailbox ends with
    // the first message that reaches its share, so it may be longer by part of a message.
    const uint64_t slotBytes = totalBytes / 10;
    uint64_t written = 0;
    std::string chunk;
    while (written < slotBytes) {
      chunk.clear();
      // Gathers about 1 MiB for each write. A share of 3,000,000 bytes takes three writes, the
      // last one stopped by the share. The chunk size has no effect on the bytes of the file, as
      // messages are never cut.
      while (chunk.size() < (1u << 20) && written + chunk.size() < slotBytes) {
        if (kind == MailKind::kRawMime) {
          RawMessage(random, chunk, ++home.messages);
          continue;
        }
        if (kind == MailKind::kRawText) {
          RawTextMessage(random, chunk, ++home.messages);
          continue;
        }
        Header(random, chunk, ++home.messages);
        Line(chunk, "");
        Body(random, chunk);
      }
      if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
        std::fclose(file);
        throw std::runtime_error("cannot write " + path);
      }
      written += chunk.size();
    }
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
    // Sums what was really written, which may differ from totalBytes.
    home.bytes += written;
  }
  return home;
}

}  // namespace boxferry::bench
