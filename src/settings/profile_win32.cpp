/*
 * Reads and writes INI values through the ANSI profile functions, converting names, values and
 * path to the given code page on the way in and decoding what is read on the way out. Both
 * factories build the same class and differ only in the path function they hand it. No state is
 * cached between calls.
 */
#include <windows.h>

#include <array>
#include <functional>

#include "settings/read_buffer.h"
#include "settings/profile.h"

namespace boxferry {

namespace {

// The profile functions of Windows, on a file whose path is formed anew for
// every call.
class WindowsProfile final : public Profile {
 public:
  WindowsProfile(const CodePage& codePage, std::function<std::u16string()> path)
      : codePage_(codePage), path_(std::move(path)) {}

  std::u16string IniReadString(std::u16string_view section,
                               std::u16string_view key) const override {
    const std::string file = codePage_.FromUnicode(path_());
    std::array<char, kReadBufferSize> buffer{};
    // The "" default makes a missing file, section or key read as empty. At most 1023 bytes and a
    // NUL are copied, so longer values come back truncated.
    GetPrivateProfileStringA(codePage_.FromUnicode(section).c_str(),
                             codePage_.FromUnicode(key).c_str(), "", buffer.data(),
                             static_cast<DWORD>(buffer.size()), file.c_str());
    return TextOfReadBuffer(codePage_, std::string_view(buffer.data(), buffer.size()));
  }

  bool IniWriteString(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) override {
    const std::string file = codePage_.FromUnicode(path_());
    // None of these pointers is null, so an empty value is stored as empty; a null one would
    // delete the key.
    return WritePrivateProfileStringA(codePage_.FromUnicode(section).c_str(),
                                      codePage_.FromUnicode(key).c_str(),
                                      codePage_.FromUnicode(value).c_str(), file.c_str()) != 0;
  }

 private:
  // Held by reference, so the code page must outlive this object.
  const CodePage& codePage_;
  std::function<std::u16string()> path_;
};

}  // namespace

std::u16string SettingsFilePath() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (length == 0) return u"\\Boxferry.ini";
    // A result equal to the buffer size means the path was truncated, so 260 units grow to 520 and
    // the call is repeated.
    if (length < module.size()) {
      module.resize(length);
      break;
    }
    module.resize(module.size() * 2);
  }
  const size_t slash = module.find_last_of(L'\\');
  // The backslash is left out here and added back below: C:\Apps\x.exe gives C:\Apps, then
  // C:\Apps\Boxferry.ini.
  std::u16string folder(module.begin(), slash == std::wstring::npos
                                            ? module.begin()
                                            : module.begin() + static_cast<std::ptrdiff_t>(slash));
  return folder + u"\\Boxferry.ini";
}

std::unique_ptr<Profile> MakeProfileFile(const CodePage& codePage, std::u16string path) {
  return std::make_unique<WindowsProfile>(codePage, [path = std::move(path)] { return path; });
}

std::unique_ptr<Profile> MakeSettingsFile(const CodePage& codePage) {
  return std::make_unique<WindowsProfile>(codePage, SettingsFilePath);
}

}  // namespace boxferry
