// Small string routines on UTF-16 text: byte counting and cutting in the ANSI
// code page, tokens, and the cleaning of text that becomes part of a file name.
// Positions are 1-based character positions; a character is one UTF-16 unit.
// None of them throws: each returns its fixed failure result instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

// Removes U+0020 only, at both ends / at the right end. The ideographic space
// and the tab are not spaces here, everywhere in the program.
std::u16string Trim(std::u16string_view text);
std::u16string TrimRight(std::u16string_view text);

// Byte length of text in code page 932; -1 on failure.
int32_t AnsiByteLen(const CodePage& codePage, std::u16string_view text);

// The longest run of whole characters from start whose byte length is at most
// budget; "" on failure (start below 1).
std::u16string MidAnsiBytes(const CodePage& codePage, std::u16string_view text, int32_t start,
                            int32_t budget);

// Characters from position up to the next delimiter; position moves past it.
std::u16string GetToken(std::u16string_view text, int32_t& position, std::u16string_view delimiter);

// The characters that Windows refuses in file names: the separators, the
// colon of a stream, the wildcards, the quote, the redirections and the pipe.
inline constexpr std::u16string_view kRefusedFileNameChars = u"\\/:*?\"<>|";

// Each of the eleven forbidden file-name characters (those Windows refuses,
// the comma and the semicolon) replaced by replacement (counted only when,
// trimmed, it is empty or one single-byte character).
std::u16string RemoveFileNameChars(const CodePage& codePage, std::u16string_view text,
                                   std::u16string_view replacement);

// Each occurrence of find (one character) replaced by replacement (at most one).
std::u16string ReplaceChar(std::u16string_view text, std::u16string_view find,
                           std::u16string_view replacement);

}  // namespace boxferry
