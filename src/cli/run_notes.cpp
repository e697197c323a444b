/*
 * Builds each note as a string and prints nothing: the values go to Messages::Error as fills,
 * which puts the program's name in front. Fills match {1}, {2} by position, so their order must
 * agree with the message texts in both languages.
 */
#include "cli/run_notes.h"

#include "host/system_error.h"
#include "text/decimal.h"

namespace boxferry {

std::u16string EncodedMailNote(const Messages& say, int64_t messages) {
  // Only exactly 1 takes the singular; 0 takes the plural.
  return say.Error(messages == 1 ? Text::kEncodedMailOne : Text::kEncodedMailMany,
                   {Decimal(messages)});
}

std::u16string MissingFolderNote(const Messages& say, const std::u16string& described,
                                 const std::u16string& fullPath, int32_t error,
                                 std::u16string_view flag) {
  return say.Error(Text::kMissingFolder,
                   {described, fullPath, SystemErrorText(error, say.language()), flag});
}

std::u16string NoMailboxNote(const Messages& say, const std::u16string& described,
                             const std::u16string& firstTried) {
  return say.Error(Text::kNoMailbox, {described, firstTried});
}

std::u16string LockNotAFileNote(const Messages& say, const std::u16string& described,
                                const std::u16string& lockPath) {
  // The path is {1} and the folder {2}, the reverse of the parameters.
  return say.Error(Text::kLockNotAFile, {lockPath, described});
}

std::u16string UncheckedRunNote(const Messages& say, const std::u16string& described,
                                const LockFailure& failure) {
  // Any reason but these two gets the general text.
  const Text why = failure.reason == LockFailure::Reason::kNotWritable   ? Text::kLockNotWritable
                   : failure.reason == LockFailure::Reason::kUnsupported ? Text::kLockUnsupported
                                                                         : Text::kLockFailed;
  // Looked up without Error, as it becomes {2} of the line below, which adds the program's name
  // once.
  std::u16string text = say(why);
  const std::u16string reason =
      SystemErrorText(static_cast<int32_t>(failure.error), say.language());
  if (!reason.empty()) text += u" (" + reason + u")";
  return say.Error(Text::kUncheckedRun, {described, text});
}

}  // namespace boxferry
