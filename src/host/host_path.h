// Where a Windows path (as the program forms it) lies on a POSIX host.
#pragma once

#include <optional>
#include <string>

namespace boxferry {

// UTF-8, each backslash a '/' separator; a path that starts with a drive
// letter lies in that drive of the Wine prefix ($WINEPREFIX/dosdevices/c:/...).
// nullopt when the path cannot be named on the host (it holds a NUL, which
// would cut it short).
std::optional<std::string> HostPath(const std::u16string& path);

}  // namespace boxferry
