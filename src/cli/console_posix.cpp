#include <cstdio>

#include "cli/console.h"
#include "text/utf8.h"

namespace boxferry {

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf16FromUtf8(argv[i]));
  return arguments;
}

namespace {

void Put(std::FILE* stream, std::u16string_view text) {
  const std::string line = Utf8FromUtf16(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void PrintLine(std::u16string_view text) { Put(stdout, text); }
void PrintError(std::u16string_view text) { Put(stderr, text); }

}  // namespace boxferry
