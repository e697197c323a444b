#pragma once

#include <cstdint>
#include <string>

#include "host/current_settings.h"
#include "text/codepage.h"

namespace boxferry {

// The memo title of one message: exactly settings.titleWidth bytes in code
// page 932, or "" when it cannot be built. Never throws.
std::u16string MakeMemoTitle(const CurrentSettings& settings, const CodePage& codePage,
                             int32_t messageCount, const std::u16string& dateLine,
                             const std::u16string& subjectLine);

}  // namespace boxferry
