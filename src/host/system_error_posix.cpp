#include "host/system_error.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace boxferry {

int32_t LastSystemError() { return errno; }
void ClearSystemError() { errno = 0; }

std::u16string SystemErrorText(int32_t error, Language language) {
  if (error == 0) return {};
  // The user's locale for messages only where it is Japanese and UTF-8, the
  // one encoding read here; else C, whose texts are English. The process's
  // own locale stays as it is.
  locale_t messages = static_cast<locale_t>(0);
  if (language == Language::kJapanese) {
    messages = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (messages != static_cast<locale_t>(0) &&
        std::string_view(::nl_langinfo_l(CODESET, messages)) != "UTF-8") {
      ::freelocale(messages);
      messages = static_cast<locale_t>(0);
    }
  }
  if (messages == static_cast<locale_t>(0)) {
    messages = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  }
  const std::string text = messages != static_cast<locale_t>(0) ? ::strerror_l(error, messages)
                                                                : "error " + std::to_string(error);
  if (messages != static_cast<locale_t>(0)) ::freelocale(messages);
  return Utf16FromUtf8(text);
}

}  // namespace boxferry
