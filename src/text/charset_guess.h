// The charset of text that came without a label, as mail readers guess it:
// raw 8-bit header text and file names, and bodies labelled US-ASCII or not
// at all that are not 7-bit.
#pragma once

#include <string_view>

#include "text/charset.h"

namespace boxferry {

// kUtf8 for well-formed UTF-8 that holds a multibyte sequence; else
// kIso2022Jp when a JIS escape sequence designates a set; kUnlabelled when
// the bytes tell nothing (7-bit, no JIS escape); else kShiftJis or kEucJp
// when that reading is plausible as Japanese (its kana and common kanji
// outweigh the codes that name nothing, the user-defined ones and the lone
// ones between ASCII letters that Latin text makes), the more plausible
// Japanese of the two when both are (see the scores in charset_guess.cpp);
// else kWindows1252, as 8-bit text that is not Japanese is mostly Latin. The
// bytes hold whole characters: one cut by their end is one that names
// nothing.
Charset GuessCharset(std::string_view bytes);

}  // namespace boxferry
