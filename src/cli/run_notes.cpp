#include "cli/run_notes.h"

#include "cli/terminal_progress.h"

namespace boxferry {

std::u16string EncodedMailNote(int64_t messages) {
  return u"boxferry-convert: " + Count(messages, u"message", u"messages") +
         (messages == 1 ? u" was" : u" were") +
         u" copied still MIME-encoded (encoded subjects, base64, quoted-printable, multipart, "
         u"charsets such as ISO-2022-JP); --decode 1 decodes subjects and bodies";
}

}  // namespace boxferry
