#include "host/host_path.h"

#include <algorithm>

#include "text/utf8.h"
#include "host/wine_prefix.h"

namespace boxferry {

std::optional<std::string> HostPath(const std::u16string& path) {
  if (path.find(u'\0') != std::u16string::npos) return std::nullopt;
  std::string host = Utf8FromUtf16(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  // A drive letter is one of the Wine prefix's drives, named in lower case by
  // its dosdevices links (c: -> ../drive_c, z: -> /).
  const bool drive = host.size() >= 2 && host[1] == ':' &&
                     ((host[0] >= 'A' && host[0] <= 'Z') || (host[0] >= 'a' && host[0] <= 'z'));
  if (drive) {
    const char letter = static_cast<char>(host[0] | 0x20);
    const std::string rest = host.substr(2);
    host = WinePrefixFolder() + "/dosdevices/" + letter + ":" +
           (rest.empty() || rest[0] == '/' ? "" : "/") + rest;
  }
  return host;
}

}  // namespace boxferry
