// UTF-8 <-> UTF-16, for the host's file names and the command line on POSIX.
#pragma once

#include <string>
#include <string_view>

namespace boxferry {

// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
// A byte that does not begin a well-formed UTF-8 sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace boxferry
