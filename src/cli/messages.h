// Every message of boxferry-convert, in English and in Japanese side by side
// (messages.cpp). The completion message is the conversion's own
// (CompletionMessage), in the same language.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/language.h"

namespace boxferry {

enum class Text : uint8_t {
  // Usage errors and the help.
  kUsage,
  kSettingsWherePosix,
  kSettingsWhereWindows,
  kRefusalPosix,
  kRefusalWindows,
  kUnknownArgument,
  kNeedsValue,
  kNeedsFolder,
  kNeedsFile,
  kDecodeDigit,
  kNotUtf8,
  kSettingsMissing,
  kNoInfoCarryFolder,
  // The folders of the run and where they came from.
  kBeckyFolder,
  kInfoCarryFolder,
  kDescribed,
  kTwoFolders,
  kFromRegistry,
  kFromSettingsFile,
  kFromFlag,
  kFromDefault,
  kTheWinePrefix,
  kMissingFolder,
  kNoMailbox,
  // The run lock.
  kLocked,
  kLockNotAFile,
  kUncheckedRun,
  kLockNotWritable,
  kLockUnsupported,
  kLockFailed,
  // A slot's line and the progress line.
  kSlotLine,
  kMemoOne,
  kMemosMany,
  kSlotFailed,
  kOldMemoOne,
  kOldMemosMany,
  kSlotUncounted,
  kSlotIncomplete,
  kSlotUnreadable,
  kSlotUnreadableWhy,
  kSlotSameFolder,
  kProgressSlot,
  kProgressDeleting,
  kProgressReading,
  // The end of a run.
  kEncodedMailOne,
  kEncodedMailMany,
  kOutputFailed,
  kOutputFailedWhy,
  kOutOfMemory,
  kCount
};

class Messages {
 public:
  explicit Messages(Language language) : language_(language) {}

  Language language() const { return language_; }
  // The text of id in this language, with {1}, {2} ... replaced by the
  // fills in order.
  std::u16string operator()(Text id, std::initializer_list<std::u16string_view> fills = {}) const;
  // count and what it counts: one (1 memo) or many (2 memos).
  std::u16string Count(int64_t count, Text one, Text many) const;
  // A line of standard error: the program's name, then the text.
  std::u16string Error(Text id, std::initializer_list<std::u16string_view> fills = {}) const;

 private:
  Language language_;
};

}  // namespace boxferry
