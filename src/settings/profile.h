// One key of a Windows profile (INI) file at a time: read, or written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

class Profile {
 public:
  virtual ~Profile() = default;
  // The key's value (at most 1023 bytes), or "" when file, section or key is absent.
  virtual std::u16string IniReadString(std::u16string_view section,
                                       std::u16string_view key) const = 0;
  // Creates file, section and key as needed; false when the file could not
  // be written (it is then as it was).
  virtual bool IniWriteString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view value) = 0;
};

// A profile file at an explicit path (tests): a Windows path on Windows, a
// host path (in UTF-16) elsewhere ...
std::unique_ptr<Profile> MakeProfileFile(const CodePage& codePage, std::u16string path);
// ... and the settings file: the executable's folder + "\" + "Boxferry.ini",
// formed anew on every call.
std::unique_ptr<Profile> MakeSettingsFile(const CodePage& codePage);
// Where that file lies now, as this host writes paths.
std::u16string SettingsFilePath();

}  // namespace boxferry
