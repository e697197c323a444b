// Where the Windows programs whose settings this program reads keep their
// files on a POSIX host: the Wine prefix. POSIX only.
#pragma once

#include <string>

namespace boxferry {

// $WINEPREFIX when set and not empty, else ~/.wine; "" when there is no home
// folder either.
std::string WinePrefixFolder();

}  // namespace boxferry
