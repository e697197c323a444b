// The default folders, the settings file Boxferry.ini and LoadSettings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/current_settings.h"
#include "settings/profile.h"
#include "settings/registry.h"

namespace boxferry {

// The six check boxes of the settings dialog (0 clear, 1 ticked). LoadSettings
// sets them; the dialog takes them over whenever it is created.
struct OptionBoxes {
  int chkHdDate = 0;
  int chkHdTime = 0;
  int chkHdAnk = 0;
  int chkHdSpc = 0;
  int chkDtAnk = 0;
  int chkDtSpc = 0;
};

std::u16string GetBeckyHomeDir(const Registry& registry);
std::u16string GetInfoCarryHomePath(const Registry& registry);

// The option digits of TITLE (four) and DETAIL (two), trimmed first: a
// position holding "0" turns its option off (box 0, flag 0); any other
// character, or none, turns it on (box 1, flag -1).
void ApplyTitleDigits(CurrentSettings& settings, OptionBoxes& boxes, std::u16string_view digits);
void ApplyDetailDigits(CurrentSettings& settings, OptionBoxes& boxes, std::u16string_view digits);

// skipPaths 0: folders and options; any other value: options only.
void LoadSettings(CurrentSettings& settings, OptionBoxes& boxes, const Profile& profile,
                  uint8_t skipPaths);

// The settings as the program starts with them: the title width 40, both
// folders from the registry, then LoadSettings with skipPaths 0.
void StartSettings(CurrentSettings& settings, OptionBoxes& boxes, const Registry& registry,
                   const Profile& profile);

// The OK of the settings dialog: the four keys in order (folders trimmed).
void WriteSettingsFile(Profile& profile, const std::u16string& beckyPath,
                       const std::u16string& infoCarryPath, const OptionBoxes& boxes);

}  // namespace boxferry
