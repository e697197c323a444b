#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/current_settings.h"
#include "text/codepage.h"

namespace boxferry {

// The memo title of one message: exactly settings.titleWidth bytes in code
// page 932, or "" when it cannot be built. Never throws.
std::u16string MakeMemoTitle(const CurrentSettings& settings, const CodePage& codePage,
                             int32_t messageCount, const std::u16string& dateLine,
                             const std::u16string& subjectLine);

// The path of a memo and the one it takes where that name is refused
// (empty: none).
struct MemoName {
  std::u16string path;
  std::u16string fallback;
};

// The name of memo number of the slot whose folder is destination, from
// its header's title lines as sent (code page 932 bytes), decoded first
// when the settings read MIME mail. It reads nothing but its arguments, so
// it may run on any thread. Throws std::bad_alloc.
MemoName MemoPaths(const CurrentSettings& settings, const CodePage& codePage,
                   std::u16string_view destination, int32_t number, std::string_view subjectLine,
                   std::string_view dateLine);

}  // namespace boxferry
