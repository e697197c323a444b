#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "cli/platform.h"
#include "host/system_error.h"
#include "store/file_system.h"

namespace boxferry {

std::u16string ShownPath(const std::u16string& path) { return path; }

int32_t FolderError(const std::u16string& path) {
  if (path.empty()) return 0;
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastSystemError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

// The program runs in the Japanese locale only; a console of another code
// page reads English better than code page 932.
Language UserLanguage() { return GetACP() == 932 ? Language::kJapanese : Language::kEnglish; }

const char16_t kShownSeparator = u'\\';

// The profile functions look for a file named without a folder in the Windows
// folder, so the name is made whole against the current folder first.
std::optional<std::u16string> GivenSettingsFile(const std::u16string& given) {
  const auto* name = reinterpret_cast<const wchar_t*>(given.c_str());
  const DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::u16string full(size, u'\0');
  const DWORD length =
      GetFullPathNameW(name, size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(full.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return full;
}

// The settings rules: always Boxferry.ini beside the program.
std::optional<std::u16string> SettingsFileElsewhere() { return std::nullopt; }
const Text kSettingsInUsage = Text::kSettingsWhereWindows;

namespace {

std::atomic<bool> gInterrupted{false};

// Runs on a thread of its own. The status is the one the default handler
// ends the process with.
BOOL WINAPI EndByEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  gInterrupted.store(true);
  RemoveMemoInProgress();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

void EndCleanlyOnInterrupt() { SetConsoleCtrlHandler(EndByEvent, TRUE); }

void AwaitEndByInterrupt() {
  if (!gInterrupted.load()) return;
  for (;;) Sleep(INFINITE);
}

// On Windows the default is the root of the current drive, as Boxferry.exe
// uses it: the settings rules decide, not this program.
std::u16string DefaultInfoCarryRefusal(const std::u16string&, const Messages&) { return {}; }
const Text kRefusalInUsage = Text::kRefusalWindows;

}  // namespace boxferry
