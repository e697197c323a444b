// The command line and the console of boxferry-convert, per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"

namespace boxferry {

// The arguments after the program name; nullopt, after an error on standard
// error, when one cannot be read as text (natively: not valid UTF-8).
std::optional<std::vector<std::u16string>> CommandLineArguments(int argc, char** argv,
                                                                const Messages& say);

// One line on standard output or standard error, in the console's encoding
// (UTF-8 on POSIX). PrintLine is false when the line could not be written.
bool PrintLine(std::u16string_view text);
void PrintError(std::u16string_view text);
// Why the first PrintLine that failed failed (LastSystemError); 0 when none
// has failed, or the system gave no reason.
int32_t OutputError();
// PrintLine's platform part: the line written, false when it was not.
bool PutOutputLine(std::u16string_view text);

// Whether standard error, or standard output, is a terminal (on Windows a
// console).
bool ErrorIsTerminal();
bool OutputIsTerminal();
// Text on standard error as it is, without a line end added: a progress
// line that a carriage return begins again.
void PutError(std::u16string_view text);

}  // namespace boxferry
