// What the tests need of the platform: registry values that a test puts in
// place, for the registry of this platform to find (through the registry API
// on Windows, as a user.reg in a Wine prefix of the test's own elsewhere), and
// whether a read-only file stays unwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace boxferry::testing {

inline constexpr uint32_t kSz = 1;
inline constexpr uint32_t kExpandSz = 2;
inline constexpr uint32_t kBinary = 3;
inline constexpr uint32_t kDword = 4;
inline constexpr uint32_t kMultiSz = 7;

// As RegSetValueExA takes it: strings as code page 932 bytes with their
// terminating NUL(s), a number as its four little-endian bytes.
struct RegistryValue {
  std::string subKey;  // below HKEY_CURRENT_USER
  std::string name;
  uint32_t type;
  std::string data;
  // When not empty, a string value set in UTF-16 instead (with its
  // terminator added), for text that code page 932 cannot hold.
  std::u16string text = {};
};

// Replaces every value set before by these. The keys live below kTestKey.
void SetRegistryValues(const std::vector<RegistryValue>& values);
inline constexpr const char* kTestKey = "Software\\BoxferryTest";

// Forgets them again.
void ClearRegistryValues();

// Whether this system keeps this process from writing the read-only file at
// path. Windows does; Wine running as root does not, and our own profile
// writer always does.
bool ReadOnlyIsEnforced(const std::filesystem::path& path);

// Runs action while this process holds path open with no sharing, so that
// nothing else can open it; false (action not run) where files cannot be
// locked that way.
bool WhileLockedAgainstSharing(const std::filesystem::path& path,
                               const std::function<void()>& action);

}  // namespace boxferry::testing
