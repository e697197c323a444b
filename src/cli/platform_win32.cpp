#include <windows.h>

#include "cli/platform.h"

namespace boxferry {

std::u16string ShownPath(const std::u16string& path) { return path; }

bool FolderExists(const std::u16string& path) {
  if (path.empty()) return true;
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// On Windows the default is the root of the current drive, as Boxferry.exe
// uses it: the settings rules decide, not this program.
std::u16string DefaultInfoCarryRefusal() { return {}; }
const std::u16string_view kRefusalInUsage = u"";

}  // namespace boxferry
