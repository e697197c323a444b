#include <windows.h>
#include <shellapi.h>

#include "cli/console.h"
#include "host/scoped_win32.h"

namespace boxferry {

// The arguments arrive as UTF-16, so every one is text.
std::optional<std::vector<std::u16string>> CommandLineArguments(int, char**, const Messages&) {
  std::vector<std::u16string> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  const ScopedLocal owned(words);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    arguments.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
  }
  return arguments;
}

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != FALSE;
}

// A console gets the text as it is; a pipe or a file gets the ANSI code page,
// like the memo files.
bool PutText(DWORD which, std::u16string_view line) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const auto* wide = reinterpret_cast<const wchar_t*>(line.data());
  const int length = static_cast<int>(line.size());
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    return WriteConsoleW(handle, wide, static_cast<DWORD>(length), &written, nullptr) &&
           written == static_cast<DWORD>(length);
  }
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, length, bytes.data(), size, nullptr, nullptr);
  return WriteFile(handle, bytes.data(), static_cast<DWORD>(size), &written, nullptr) &&
         written == static_cast<DWORD>(size);
}

bool Put(DWORD which, std::u16string_view text) {
  // Every line ends in CR LF, also those inside a text of several lines.
  std::u16string line;
  for (const char16_t c : text) {
    if (c == u'\n') line += u'\r';
    line += c;
  }
  line += u"\r\n";
  return PutText(which, line);
}

}  // namespace

bool PutOutputLine(std::u16string_view text) { return Put(STD_OUTPUT_HANDLE, text); }
void PrintError(std::u16string_view text) { Put(STD_ERROR_HANDLE, text); }

bool ErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }
bool OutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }
void PutError(std::u16string_view text) { PutText(STD_ERROR_HANDLE, text); }

}  // namespace boxferry
