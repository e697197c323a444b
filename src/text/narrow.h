// Full-width to half-width conversion of the Japanese locale, as one table of
// our own that is the same on every platform.
#pragma once

#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

// text with each full-width character that has a half-width form replaced by
// it; a voiced katakana becomes two characters ("ガ" -> "ｶﾞ").
std::u16string ToNarrow(std::u16string_view text);

// The same on code page 932 bytes: every character that ToNarrow leaves alone
// keeps its bytes exactly, including bytes that are not valid code page 932.
std::string ToNarrowAnsi(const CodePage& codePage, std::string_view bytes);

}  // namespace boxferry
