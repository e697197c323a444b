#include "store/windows_path.h"

#include <algorithm>

namespace boxferry {

namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The parts after the root: each one named and left by normalisation as it
// stands; only the last may be empty (a folder path ending in a backslash).
bool PartsStayAsTheyAre(std::u16string_view parts) {
  if (parts.find(u'/') != std::u16string_view::npos) return false;
  while (!parts.empty()) {
    const size_t end = std::min(parts.find(u'\\'), parts.size());
    const std::u16string_view part = parts.substr(0, end);
    if (part.empty() || part.back() == u'.' || part.back() == u' ') return false;
    parts.remove_prefix(std::min(end + 1, parts.size()));
  }
  return true;
}

}  // namespace

bool FileNameHasControlCharacter(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  const std::u16string_view name =
      slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  return std::any_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20; });
}

std::u16string ExtendedLengthPath(std::u16string_view path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\') {
    if (PartsStayAsTheyAre(path.substr(3))) return u"\\\\?\\" + std::u16string(path);
  } else if (path.starts_with(u"\\\\")) {
    // \\server\share, neither of them empty; "\\?\" and "\\.\" are forms already.
    const std::u16string_view unc = path.substr(2);
    const std::u16string_view server = unc.substr(0, unc.find(u'\\'));
    const std::u16string_view share =
        server.size() < unc.size() ? unc.substr(server.size() + 1) : std::u16string_view{};
    if (!server.empty() && server != u"?" && server != u"." && !share.empty() &&
        share.front() != u'\\' && PartsStayAsTheyAre(unc)) {
      return u"\\\\?\\UNC\\" + std::u16string(unc);
    }
  }
  return std::u16string(path);
}

}  // namespace boxferry
