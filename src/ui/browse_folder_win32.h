// The shell's folder picker.
#pragma once

#include <windows.h>

#include <string>

#include "text/codepage.h"

namespace boxferry {

// Lets the user choose one file-system folder, modal to owner. Returns its
// path (a final backslash only for a drive's root), or "" when the user
// cancels or the item has no file-system path.
std::u16string BrowseForFolder(HWND owner, const CodePage& codePage);

}  // namespace boxferry
