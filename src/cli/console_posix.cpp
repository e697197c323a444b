#include <unistd.h>

#include <cstdio>

#include "cli/console.h"
#include "text/decimal.h"
#include "text/utf8.h"

namespace boxferry {

namespace {

bool PutText(std::FILE* stream, const std::string& bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  return std::fflush(stream) == 0 && written;
}

bool Put(std::FILE* stream, std::u16string_view text) {
  return PutText(stream, Utf8FromUtf16(text) + "\n");
}

// The argument with each byte outside printable ASCII as \xHH, so that the
// error shows what arrived.
std::u16string Escaped(std::string_view bytes) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      text += static_cast<char16_t>(byte);
    } else {
      text += u"\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xf];
    }
  }
  return text;
}

}  // namespace

// Folder names are taken as UTF-8; a name in another encoding would turn into
// U+FFFD and name a folder that nobody asked for, so it is refused.
std::optional<std::vector<std::u16string>> CommandLineArguments(int argc, char** argv,
                                                                const Messages& say) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view bytes(argv[i]);
    std::u16string text = Utf16FromUtf8(bytes);
    if (Utf8FromUtf16(text) != bytes) {
      PrintError(say.Error(Text::kNotUtf8, {Decimal(i), Escaped(bytes)}));
      return std::nullopt;
    }
    arguments.push_back(std::move(text));
  }
  return arguments;
}

bool PutOutputLine(std::u16string_view text) { return Put(stdout, text); }
void PrintError(std::u16string_view text) { Put(stderr, text); }

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
void PutError(std::u16string_view text) { PutText(stderr, Utf8FromUtf16(text)); }

}  // namespace boxferry
