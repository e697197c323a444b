#include "cli/run_notes.h"

#include "cli/terminal_progress.h"
#include "text/decimal.h"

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

std::u16string LockNotAFileNote(const std::u16string& described, const std::u16string& lockPath) {
  return u"boxferry-convert: " + lockPath +
         u" is not a regular file (a folder, a link or a device), so runs into the " + described +
         u" cannot exclude one another; nothing was changed. Remove it and run again";
}

std::u16string UncheckedRunNote(const std::u16string& described, const LockFailure& failure) {
  std::u16string why;
  if (failure.reason == LockFailure::Reason::kNotWritable) {
    why = u"~boxferry.lock there cannot be created or written";
  } else if (failure.reason == LockFailure::Reason::kUnsupported) {
    why = u"the file system there takes no locks";
  } else {
    why = u"~boxferry.lock there cannot be locked (error " + Decimal(failure.error) + u")";
  }
  return u"boxferry-convert: cannot tell whether another run converts into the " + described +
         u": " + why + u"; converting all the same";
}

}  // namespace boxferry
