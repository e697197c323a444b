// Where the Windows programs whose settings this program reads keep their
// files on a POSIX host: the Wine prefix, and the folder where the Linux
// launcher keeps the user's copy of Boxferry.exe. POSIX only.
#pragma once

#include <string>

namespace boxferry {

// $WINEPREFIX when set and not empty, else ~/.wine; "" when there is no home
// folder either.
std::string WinePrefixFolder();

// Where tools/boxferry-wine keeps the user's copy of Boxferry.exe, and so
// the Boxferry.ini it writes: $XDG_DATA_HOME/boxferry when that variable
// names an absolute path, else ~/.local/share/boxferry; "" when there is no
// home folder either.
std::string LauncherFolder();

}  // namespace boxferry
