#include "host/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace boxferry {

namespace {

// $HOME, else the user's entry in the password database; "" when neither.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user == nullptr || user->pw_dir == nullptr ? std::string() : std::string(user->pw_dir);
}

}  // namespace

std::string WinePrefixFolder() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
    return prefix;
  }
  const std::string home = HomeFolder();
  return home.empty() ? home : home + "/.wine";
}

// A relative XDG_DATA_HOME is invalid by the XDG base directory rules, and
// the launcher ignores it alike.
std::string LauncherFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    return std::string(data) + "/boxferry";
  }
  const std::string home = HomeFolder();
  return home.empty() ? home : home + "/.local/share/boxferry";
}

}  // namespace boxferry
