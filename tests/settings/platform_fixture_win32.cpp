/*
 * Puts the test's values into the real registry of the current user, and probes files by opening
 * them with share mode 0. SetRegistryValues deletes the tree below kTestKey first, so only keys
 * below it are cleaned up between tests. A value whose key cannot be created is passed over.
 */
#include <windows.h>

#include "platform_fixture.h"

namespace boxferry::testing {

void ClearRegistryValues() { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }

void SetRegistryValues(const std::vector<RegistryValue>& values) {
  ClearRegistryValues();
  for (const RegistryValue& value : values) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, value.subKey.c_str(), &key) != ERROR_SUCCESS) continue;
    if (value.text.empty()) {
      RegSetValueExA(key, value.name.c_str(), 0, value.type,
                     reinterpret_cast<const BYTE*>(value.data.data()),
                     static_cast<DWORD>(value.data.size()));
    } else {
      // Widens the name char by char, which holds for ASCII names only. The size counts bytes with
      // the terminator: two units of text give 6.
      const std::wstring name(value.name.begin(), value.name.end());
      RegSetValueExW(key, name.c_str(), 0, value.type,
                     reinterpret_cast<const BYTE*>(value.text.c_str()),
                     static_cast<DWORD>((value.text.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
  }
}

bool ReadOnlyIsEnforced(const std::filesystem::path& path) {
  // OPEN_EXISTING neither creates nor truncates, so the probe leaves the content as it was.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

bool WhileLockedAgainstSharing(const std::filesystem::path& path,
                               const std::function<void()>& action) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  action();
  CloseHandle(file);
  return true;
}

}  // namespace boxferry::testing
