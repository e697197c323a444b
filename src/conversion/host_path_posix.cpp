/*
 * Turns a UTF-16 path into UTF-8 with forward slashes, refusing an embedded NUL, which would end a
 * C string early.
 */
#include "conversion/host_path.h"

#include <algorithm>

#include "conversion/utf8.h"

namespace boxferry {

std::optional<std::string> HostPath(const std::u16string& path) {
  if (path.find(u'\0') != std::u16string::npos) return std::nullopt;
  std::string host = Utf8FromUtf16(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

}  // namespace boxferry
