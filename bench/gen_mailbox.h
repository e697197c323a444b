// A synthetic Becky! home folder: ten InBox.mbx files of Japanese (code page
// 932) and English mail, the same bytes for the same seed and size; or of the
// same mail as it is received, still MIME encoded, with many attachments or
// with few.
#pragma once

#include <cstdint>
#include <string>

namespace boxferry::bench {

struct GeneratedHome {
  uint64_t bytes = 0;
  uint64_t messages = 0;
};

enum class MailKind {
  kCodePage932,  // text/plain in code page 932, as the conversion reads by default
  // Received mail: ISO-2022-JP subjects and bodies, base64 and
  // quoted-printable bodies, multipart messages with attachments.
  kRawMime,
  // Received mail that is mostly text: ISO-2022-JP, quoted-printable and
  // base64 text parts, an attachment now and then.
  kRawText,
};

// Writes folder/User0/InBox.mbx ... folder/User9/InBox.mbx, together about
// totalBytes long. Throws std::runtime_error when a file cannot be written.
GeneratedHome GenerateBeckyHome(const std::string& folder, uint64_t totalBytes, uint64_t seed,
                                MailKind kind = MailKind::kCodePage932);

// Writes folder/User0/InBox.mbx alone: messages messages of code page 932
// mail, as the home above has them. The mailbox's size in bytes.
uint64_t GenerateMailbox(const std::string& folder, uint64_t messages, uint64_t seed);

}  // namespace boxferry::bench
