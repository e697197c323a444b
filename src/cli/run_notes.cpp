#include "cli/run_notes.h"

#include "cli/terminal_progress.h"

namespace boxferry {

std::u16string EncodedMailNote(int64_t messages) {
  return u"boxferry-convert: " + Count(messages, u"message", u"messages") +
         (messages == 1 ? u" was" : u" were") +
         u" copied still MIME-encoded (encoded subjects, base64, quoted-printable, multipart, "
         u"charsets such as ISO-2022-JP); --decode 1 decodes subjects and bodies";
}

std::u16string MissingFolderNote(const std::u16string& described, const std::u16string& fullPath,
                                 std::u16string_view flag) {
  return u"boxferry-convert: " + described + u" does not exist: " + fullPath +
         u"; give the folder with " + std::u16string(flag) + u" DIR";
}

std::u16string NoMailboxNote(const std::u16string& described, const std::u16string& firstTried) {
  return u"boxferry-convert: no slot has a mailbox in the " + described + u"; the first tried: " +
         firstTried + u"; give the folder with --becky DIR";
}

}  // namespace boxferry
