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

// A whole Date line ("Date: Fri, 18 Aug 2000 05:47:32 +0900 (JST)", unfolded)
// rewritten as "Date: 18 Aug 2000 05:47:32 +0900": optional weekday and
// comma, day, month name in any letter case, year, hh:mm[:ss], zone; runs of
// white space and a trailing comment allowed. Single spaces, the month as
// "Jan" ... "Dec", hours, minutes and seconds with two digits (":00" when the
// seconds are absent), the day without leading zeros, the zone as written.
// nullopt when the line does not parse.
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
