// What the registry and profile routines share: the 1024-byte read buffer
// through which every value comes back, and the names that ignore case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "text/ascii.h"
#include "text/codepage.h"

namespace boxferry {

inline constexpr size_t kReadBufferSize = 1024;

// The text of a zeroed read buffer into which data (at most its size) was
// copied: all of it decoded, then cut at the first NUL.
inline std::u16string TextOfReadBuffer(const CodePage& codePage, std::string_view data) {
  std::string buffer(kReadBufferSize, '\0');
  buffer.replace(0, std::min(data.size(), buffer.size()), data.substr(0, buffer.size()));
  const std::u16string text = codePage.ToUnicode(buffer);
  return text.substr(0, text.find(u'\0'));
}

// Registry, section and key names compare without regard to the case of
// ASCII letters (and of no others).
inline bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace boxferry
