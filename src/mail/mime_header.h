// The header fields of MIME mail that the memo needs: encoded words (RFC
// 2047), parameters (RFC 2045, RFC 2231), the Date field (RFC 5322).
// Values are code page 932 bytes in and out. Nothing here throws but
// std::bad_alloc.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

// A header value (unfolded) with its encoded words replaced by their text in
// code page 932: B and Q in any letter case; white space between two
// adjacent encoded words dropped; an encoded word with an unknown charset or
// a broken payload left as it stands. Raw ISO-2022-JP escape sequences
// outside encoded words are decoded too; other bytes are kept.
std::string DecodeHeaderValue(const CodePage& codePage, std::string_view value);

// A whole Subject line (unfolded; the field name in any letter case) as
// "Subject:" and its value decoded, with the control characters that
// decoding or folding left in it (TAB, NUL and the rest below 0x20, and DEL)
// turned into spaces: the memo title is a file name.
std::string DecodeSubjectLine(const CodePage& codePage, std::string_view line);

// A whole Date line ("Date: Fri, 18 Aug 2000 05:47:32 +0900 (JST)", unfolded,
// the field name in any letter case) rewritten as "Date: 18 Aug 2000 05:47:32
// +0900", read as leniently as mail readers do: a weekday short, in full or
// misspelt, with or without its comma; the day and month name (short or in
// full, any letter case) in either order; the year before the time or, as
// asctime writes it, after; ":" or "." between the parts of the time; runs of
// white space and comments anywhere. Single spaces, the month as "Jan" ...
// "Dec", hours, minutes and seconds with two digits (":00" when the seconds
// are absent or unreadable), the day without leading zeros, the zone as
// written when it is four digits with a sign or a name of up to five letters
// and left out otherwise; with no readable time, the line ends after the
// year. nullopt when no day, month and year read.
std::optional<std::string> NormalizeDateLine(std::string_view line);

// Content-Type. Type and subtype in lower case; text/plain when absent or
// unparsable (RFC 2045).
struct MediaType {
  std::string type = "text";
  std::string subtype = "plain";
  std::string charset;   // the charset parameter as written, "" when absent
  std::string boundary;  // the boundary parameter, unquoted, "" when absent
  std::string name;      // the name parameter, decoded to code page 932
  bool hasName = false;
  bool IsMultipart() const { return type == "multipart"; }
};
MediaType ParseContentType(const CodePage& codePage, std::string_view value);

// Content-Disposition.
struct Disposition {
  bool attachment = false;  // the disposition type is "attachment"
  std::string filename;     // decoded to code page 932: RFC 2231 filename*=
                            // (continuations included) or RFC 2047 in filename=
  bool hasFilename = false;
};
Disposition ParseContentDisposition(const CodePage& codePage, std::string_view value);

// Content-Transfer-Encoding: base64 and quoted-printable, any letter case;
// everything else (7bit, 8bit, binary, unknown, absent) is identity.
enum class TransferEncoding { kIdentity, kBase64, kQuotedPrintable };
TransferEncoding ParseTransferEncoding(std::string_view value);

}  // namespace boxferry
