// The settings dialog as its handlers see it: two folder texts and six check
// boxes, with no window behind them. The window binds its controls to
// OptionFields and calls these handlers.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "ui/app.h"

namespace boxferry {

struct OptionFields {
  std::array<std::u16string, 2> txtPath;  // [0] Becky!, [1] infoCarry Manager
  OptionBoxes boxes;
};

// What the dialog shows when it opens: the folders of the current settings
// and the options as stored in the settings file (which the current flags
// take over, too).
OptionFields OpenOptionFields(App& app);

// OK: stores the four keys, then reads the current settings back from the file.
void ClickOk(App& app, const OptionFields& fields);

// A folder picked for txtPath(index); an empty pick changes nothing. The
// current settings take the folder at once, with a final backslash.
void ChooseFolder(App& app, OptionFields& fields, int index, std::u16string_view picked);

// Both folders from the registry again, at once.
void ResetFolders(App& app, OptionFields& fields);

}  // namespace boxferry
