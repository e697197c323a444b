// The default folders, the settings file Boxferry.ini and LoadSettings.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/current_settings.h"
#include "settings/profile.h"
#include "settings/registry.h"

namespace boxferry {

std::u16string GetBeckyHomeDir(const Registry& registry);
std::u16string GetInfoCarryHomePath(const Registry& registry);

// The option digits of TITLE (four) and DETAIL (two), trimmed first: a
// position holding "0" turns its option off (0); any other character, or
// none, turns it on (-1).
void ApplyTitleDigits(ConvertOptions& options, std::u16string_view digits);
void ApplyDetailDigits(ConvertOptions& options, std::u16string_view digits);
// DECODE: on (-1) only when the trimmed value starts with "1", so a file
// written before the option existed leaves it off.
void ApplyDecodeDigit(ConvertOptions& options, std::u16string_view digit);

// What LoadSettings reads: the settings dialog's opening leaves the folders
// in memory alone.
enum class LoadScope { kFoldersAndOptions, kOptionsOnly };

void LoadSettings(CurrentSettings& settings, const Profile& profile, LoadScope scope);

// Where a folder of the current settings came from, each overriding the one
// before: the built-in default, the registry, Boxferry.ini, a command-line flag.
enum class FolderSource { kDefault, kRegistry, kFile, kFlag };

// The settings as the program starts with them: the title width 40, both
// folders from the registry, then LoadSettings of folders and options.
// Returns where each folder came from.
std::array<FolderSource, 2> StartSettings(CurrentSettings& settings, const Registry& registry,
                                          const Profile& profile);

// The OK of the settings dialog: the five keys in order (folders trimmed),
// the options as their check boxes show them, in one write of the file.
// False when a key could not be written.
bool WriteSettingsFile(Profile& profile, const std::u16string& beckyPath,
                       const std::u16string& infoCarryPath, const ConvertOptions& options);

}  // namespace boxferry
