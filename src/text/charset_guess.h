// The charset of Japanese text that came without a label, as mail readers
// guess it: raw 8-bit header text and file names, and bodies labelled
// US-ASCII or not at all that are not 7-bit.
#pragma once

#include <string_view>

#include "text/charset.h"

namespace boxferry {

// kUtf8 for well-formed UTF-8 that holds a multibyte sequence; else
// kIso2022Jp when a JIS escape sequence designates a set; else kShiftJis or
// kEucJp, whichever reads the 8-bit bytes as characters that name something
// (kShiftJis when both do, unless the EUC-JP reading is the more plausible
// Japanese: see the scores in charset_guess.cpp); kUnlabelled when the bytes
// tell nothing (7-bit, no JIS escape). The bytes hold whole characters: one
// cut by their end is one that names nothing.
Charset GuessCharset(std::string_view bytes);

}  // namespace boxferry
