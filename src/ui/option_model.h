// The settings dialog as its handlers see it: two folder texts and the check
// boxes of the options, with no window behind them. The window shows
// OptionFields in its controls and reads them back for OK.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "ui/app.h"

namespace boxferry {

struct OptionFields {
  std::array<std::u16string, 2> txtPath;  // [0] Becky!, [1] infoCarry Manager
  ConvertOptions checks;                  // a box is ticked when its option is nonzero
};

// What the dialog shows when it opens: the folders of the current settings
// and the options as stored in the settings file (which the current settings
// take over, too).
OptionFields OpenOptionFields(App& app);

// OK: stores the five keys, then reads the current settings back from the
// file. False, with the current settings as they were, when the file could
// not be written.
bool SaveOptionFields(App& app, const OptionFields& fields);

// A folder picked for txtPath(index); an empty pick changes nothing. The
// current settings take the folder at once, with a final backslash.
void ChooseFolder(App& app, OptionFields& fields, int index, std::u16string_view picked);

// Both folders from the registry again, at once.
void ResetFolders(App& app, OptionFields& fields);

}  // namespace boxferry
