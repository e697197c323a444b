// The conversion run: ten Becky! mailbox slots into memo files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "conversion/file_system.h"
#include "conversion/current_settings.h"
#include "text/codepage.h"

namespace boxferry {

inline constexpr std::u16string_view kCompletionText = u"変換処理が終了しました。";
inline constexpr std::u16string_view kAppTitle = u"Boxferry";

struct ConversionContext {
  const CurrentSettings& settings;
  const CodePage& codePage;
  FileSystem& fileSystem;
};

// What one slot did; the GUI ignores it, the command line prints it.
struct SlotReport {
  bool mailboxFound = false;
  int32_t memosWritten = 0;
  int32_t memosFailed = 0;  // memo files that could not be created or written in full
};

// One body line (code page 932 bytes, no line end) with the body options
// applied; bytes that no option edits are kept exactly. Never throws.
std::string EditBodyLine(const ConversionContext& context, std::string_view line);

// Converts slot 1..10. Never throws.
SlotReport ConvertMailbox(const ConversionContext& context, int16_t slot);

// Shows a message box (text, caption) and returns when the user has closed it.
using ShowMessage = std::function<void(std::u16string_view text, std::u16string_view caption)>;
using SlotDone = std::function<void(int16_t slot, const SlotReport& report)>;

// Slots 1 to 10 in order, then the completion message.
std::array<SlotReport, 10> RunConversion(const ConversionContext& context,
                                         const ShowMessage& showMessage,
                                         const SlotDone& slotDone = {});

}  // namespace boxferry
