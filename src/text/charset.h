// The charsets of received mail, converted to the code page 932 bytes that
// memo files hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

// Every charset is read so that its output is code page 932 text: whole
// characters that name something, and no escape byte.
enum class Charset {
  kUnlabelled,  // no charset, or one not known: code page 932 kept, JIS escapes decoded
  kShiftJis,    // Shift_JIS, CP932, Windows-31J: the same reading as kUnlabelled
  kIso2022Jp,   // JIS escapes, SO/SI and ESC ( I katakana; the Windows rows included
  kEucJp,
  kUtf8,
  kUsAscii,      // JIS escapes decoded; 8-bit bytes read as windows-1252
  kWindows1252,  // also ISO-8859-1, as mail readers take it
  kUtf16Le,      // also unmarked UTF-16; a byte order mark at the start decides
  kUtf16Be,
  kUtf7,
  kGb18030,  // also GBK and GB2312
  kBig5,
  kEucKr,  // also KS_C_5601-1987 (windows-949)
  kIbm866,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,  // also ISO-8859-8-I
  kIso8859_10,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kKoi8R,
  kKoi8U,
  kMacintosh,
  kMacCyrillic,
  kWindows874,  // also TIS-620 and ISO-8859-11
  kWindows1250,
  kWindows1251,
  kWindows1253,
  kWindows1254,  // also ISO-8859-9
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
  kXUserDefined,
};

// The charset a MIME label names, ignoring letter case, surrounding white
// space and quotes, and an RFC 2231 language suffix ("iso-2022-jp*ja"): the
// labels of the WHATWG Encoding Standard and a few more that mailers write;
// nullopt for a label this program does not know.
std::optional<Charset> CharsetFromLabel(std::string_view label);

// Whether the bytes CR and LF end the lines of text in the charset, so that
// its text can be cut into lines before it is converted: all but UTF-16,
// whose text is converted first and cut into lines after.
constexpr bool LineEndsAreBytes(Charset charset) {
  return charset != Charset::kUtf16Le && charset != Charset::kUtf16Be;
}

// Text of one charset into code page 932 bytes. A character that code page
// 932 cannot hold becomes "?", and so does each byte sequence that names no
// character. The shift state of ISO-2022-JP (and of JIS escapes in the other
// Japanese charsets) carries over from one call to the next, as it does from
// one line of a part to the next. Throws only std::bad_alloc.
class Cp932Converter {
 public:
  Cp932Converter(const CodePage& codePage, Charset charset);

  // Appends the conversion of bytes to out. Only the shift state carries
  // over: bytes hold whole characters (a line, say), and a character or an
  // escape sequence cut by their end is not joined with the next call's.
  // UTF-16 alone is read as a stream (LineEndsAreBytes): a byte or a
  // surrogate pair cut by the end of bytes is joined with the next call's.
  void Append(std::string_view bytes, std::string& out);

  // True when Append would give bytes back unchanged (and leave the state as
  // it is): callers then skip the copy.
  bool PassesUnchanged(std::string_view bytes) const;

  // Back to the initial state (ASCII; for UTF-16 a byte order mark may come),
  // as at the start of a part.
  void Reset();

 private:
  // The graphic set that ISO-2022-JP escape sequences designate.
  enum class JisSet : unsigned char { kAscii, kJisX0208, kJisX0212, kKatakana };

  void AppendJis(std::string_view bytes, std::string& out);
  size_t AppendEightBit(std::string_view bytes, size_t at, std::string& out);
  size_t AppendJisPairs(std::string_view bytes, size_t at, std::string& out);
  size_t AppendJisByte(std::string_view bytes, size_t at, bool shifts, std::string& out);
  size_t AppendEscape(std::string_view bytes, size_t at, std::string& out);
  bool Designate(std::string_view sequence);
  void AppendEucJp(std::string_view bytes, std::string& out);
  void AppendViaUnicode(std::string_view bytes, std::string& out);
  void AppendCharacter(char16_t c, std::string& out) const;
  void DecodeUtf16(std::string_view bytes);
  void Utf16Unit(char16_t unit);

  const CodePage& codePage_;
  Charset charset_;
  JisSet jisSet_ = JisSet::kAscii;
  bool shiftedOut_ = false;  // SO seen, SI not yet: katakana
  // UTF-16: the byte order, whether a byte order mark may still come, and a
  // byte or a leading surrogate that waits for the rest of its character.
  bool bigEndian_ = false;
  bool atStart_ = true;
  int pendingByte_ = -1;
  char16_t pendingHigh_ = 0;
  std::u16string text_;  // reused for the charsets decoded through UTF-16
};

}  // namespace boxferry
