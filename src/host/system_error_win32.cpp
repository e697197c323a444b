/*
 * Keeps the thread's last error behind two small calls and turns an error number into one line of
 * text, trying the wanted language, then the system's choice, then the bare number.
 */
#include "host/system_error.h"

#include <windows.h>

#include "text/decimal.h"

namespace boxferry {

int32_t LastSystemError() { return static_cast<int32_t>(GetLastError()); }
void ClearSystemError() { SetLastError(0); }

std::u16string SystemErrorText(int32_t error, Language language) {
  if (error == 0) return {};
  const WORD wanted = language == Language::kJapanese ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
                                                      : MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
  wchar_t buffer[512] = {};
  // No insert arguments are passed, so placeholders such as %1 must stay as text instead of being
  // filled in.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // The system's own language where it lacks the one asked for.
  DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(error), wanted, buffer,
                                sizeof(buffer) / sizeof(buffer[0]), nullptr);
  if (length == 0) {
    length = FormatMessageW(flags, nullptr, static_cast<DWORD>(error), 0, buffer,
                            sizeof(buffer) / sizeof(buffer[0]), nullptr);
  }
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' ||
                           text.back() == u'.' || text.back() == u'\u3002')) {
    text.pop_back();
  }
  // Tested after trimming, so it covers both a failed lookup (length 0) and a text of only periods
  // and spaces: 1234 gives "error 1234".
  if (text.empty()) text = u"error " + Decimal(error);
  return text;
}

}  // namespace boxferry
