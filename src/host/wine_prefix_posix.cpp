#include "host/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace boxferry {

std::string WinePrefixFolder() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
    return prefix;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr) return {};
    home = user->pw_dir;
  }
  return std::string(home) + "/.wine";
}

}  // namespace boxferry
