// The keys of a Windows profile (INI) file, read and written as the
// profile functions of Windows read and write them: one key at a time, or
// several in one go.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

// One key of a read or write of several: the value read, or to write.
struct ProfileKey {
  std::u16string_view section;
  std::u16string_view key;
  std::u16string value;
};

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

  // Each key's value as IniReadString gives it. This one reads them one by
  // one; a file read through lines of its own reads them in one pass.
  virtual void IniReadStrings(std::span<ProfileKey> keys) const;
  // The file as the writes of the keys one after the other would leave it,
  // the first that cannot be written ending them; false then. This one
  // writes them one by one; a file written through a copy of its own writes
  // them all in one copy, or none.
  virtual bool IniWriteStrings(std::span<const ProfileKey> keys);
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
