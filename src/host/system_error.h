// Why a system call failed, as the system says it: errno on POSIX,
// GetLastError on Windows.
#pragma once

#include <cstdint>
#include <string>

#include "host/language.h"

namespace boxferry {

// The failure of the system call that has just failed on this thread; 0 when
// it left none.
int32_t LastSystemError();
// Clears it, before a call whose failure may leave none of its own.
void ClearSystemError();

// The system's own text for that failure, in language where the system has
// it (natively the locale's translations of strerror, in UTF-8 locales
// only; on Windows FormatMessage), else in English; without a final period
// or line end. Empty for 0.
std::u16string SystemErrorText(int32_t error, Language language);

}  // namespace boxferry
