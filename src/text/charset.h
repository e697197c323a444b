// The charsets of received mail, converted to the code page 932 bytes that
// memo files hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

enum class Charset {
  kUnlabelled,  // no charset, or one not known: bytes kept, JIS escapes decoded
  kShiftJis,    // Shift_JIS, CP932, Windows-31J, x-sjis: bytes kept as they are
  kIso2022Jp,   // JIS escapes, SO/SI and ESC ( I katakana; the Windows rows included
  kEucJp,
  kUtf8,
  kUsAscii,
  kLatin1,  // ISO-8859-1
  kWindows1252,
};

// The charset a MIME label names, ignoring letter case, surrounding white
// space and quotes, and an RFC 2231 language suffix ("iso-2022-jp*ja");
// nullopt for a label this program does not know.
std::optional<Charset> CharsetFromLabel(std::string_view label);

// Text of one charset into code page 932 bytes. A character that code page
// 932 cannot hold becomes "?". The shift state of ISO-2022-JP (and of JIS
// escapes in unlabelled text) carries over from one call to the next, as it
// does from one line of a part to the next. Throws only std::bad_alloc.
class Cp932Converter {
 public:
  Cp932Converter(const CodePage& codePage, Charset charset);

  // Appends the conversion of bytes to out. Only the shift state carries
  // over: bytes hold whole characters (a line, say), and a character or an
  // escape sequence cut by their end is not joined with the next call's.
  void Append(std::string_view bytes, std::string& out);

  // True when Append would give bytes back unchanged (and leave the state as
  // it is): callers then skip the copy.
  bool PassesUnchanged(std::string_view bytes) const;

  // Back to the initial state (ASCII), as at the start of a part.
  void Reset();

 private:
  // The graphic set that ISO-2022-JP escape sequences designate.
  enum class JisSet : unsigned char { kAscii, kJisX0208, kKatakana };

  void AppendJis(std::string_view bytes, std::string& out);
  size_t AppendEscape(std::string_view bytes, size_t at, std::string& out);
  void AppendViaUnicode(std::string_view bytes, std::string& out);

  const CodePage& codePage_;
  Charset charset_;
  JisSet jisSet_ = JisSet::kAscii;
  bool shiftedOut_ = false;  // SO seen, SI not yet: katakana
  std::u16string text_;      // reused for the charsets decoded through UTF-16
};

}  // namespace boxferry
