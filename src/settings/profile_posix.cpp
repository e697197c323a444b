// Profile (INI) files as the Windows profile functions read and write them,
// for the hosts that lack those functions. Every call opens, reads and
// closes the file; a write replaces the whole file at once, so a failed
// write leaves the former content.
#include "settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "text/utf8.h"
#include "settings/read_buffer.h"
#include "text/tools.h"

namespace boxferry {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
         c == char16_t{0x1a};
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the file: its bytes as they stand, and what it means.
struct Line {
  std::string bytes;
  bool blank = false;
  bool isSection = false;
  std::u16string name;                  // section name, or key name
  std::optional<std::u16string> value;  // a key line without "=" has none
};

struct ProfileText {
  bool utf8 = false;  // the file starts with the UTF-8 mark and is kept in UTF-8
  std::vector<Line> lines;
};

Line ParseLine(std::string bytes, std::u16string_view decoded) {
  Line line;
  line.bytes = std::move(bytes);
  const std::u16string_view text = TrimBlanks(decoded);
  line.blank = text.empty();
  if (!text.empty() && text.front() == u'[') {
    const size_t close = text.rfind(u']');
    if (close != std::u16string_view::npos) {
      line.isSection = true;
      line.name = TrimBlanks(text.substr(1, close - 1));
      return line;
    }
  }
  const size_t equals = text.find(u'=');
  if (equals == std::u16string_view::npos) {
    line.name = text;
    return line;
  }
  line.name = TrimBlanks(text.substr(0, equals));
  line.value = TrimBlanks(text.substr(equals + 1));
  return line;
}

// A line ends at CR LF, CR or LF.
ProfileText ParseProfile(const CodePage& codePage, std::string_view bytes) {
  ProfileText profile;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    profile.utf8 = true;
    bytes.remove_prefix(kUtf8Mark.size());
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(start, end - start);
    profile.lines.push_back(
        ParseLine(std::string(raw), profile.utf8 ? Utf16FromUtf8(raw) : codePage.ToUnicode(raw)));
    start = end;
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return profile;
}

std::optional<std::string> ReadFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(content).str();
}

// The lines [begin, end) of the first section of that name; the lines before
// the first section header form the section with the empty name.
struct SectionRange {
  size_t begin;
  size_t end;
};

std::optional<SectionRange> FindSection(const ProfileText& profile, std::u16string_view section) {
  const std::u16string_view wanted = TrimBlanks(section);
  size_t begin = 0;
  bool found = wanted.empty();
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    if (!profile.lines[i].isSection) continue;
    if (found) return SectionRange{begin, i};
    if (SameNameIgnoringCase(profile.lines[i].name, wanted)) {
      found = true;
      begin = i + 1;
    }
  }
  if (!found) return std::nullopt;
  return SectionRange{begin, profile.lines.size()};
}

std::optional<size_t> FindKey(const ProfileText& profile, const SectionRange& range,
                              std::u16string_view key) {
  const std::u16string_view wanted = TrimBlanks(key);
  for (size_t i = range.begin; i < range.end; ++i) {
    if (SameNameIgnoringCase(profile.lines[i].name, wanted)) return i;
  }
  return std::nullopt;
}

// A value in matching single or double quotes is given without them.
std::u16string_view Unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// New files get the permissions the umask allows, like any other file.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class PosixProfile final : public Profile {
 public:
  PosixProfile(const CodePage& codePage, std::function<std::string()> path)
      : codePage_(codePage), path_(std::move(path)) {}

  std::u16string IniReadString(std::u16string_view section,
                               std::u16string_view key) const override {
    if (TrimBlanks(key).empty()) return u"";
    const auto content = ReadFile(path_());
    if (!content) return u"";
    const ProfileText profile = ParseProfile(codePage_, *content);
    const auto range = FindSection(profile, section);
    if (!range) return u"";
    const auto index = FindKey(profile, *range, key);
    if (!index || !profile.lines[*index].value) return u"";
    // The value goes through the 1024-byte buffer: at most 1023 bytes, and
    // never half a character.
    const std::u16string fits = MidAnsiBytes(codePage_, Unquote(*profile.lines[*index].value), 1,
                                             static_cast<int32_t>(kReadBufferSize - 1));
    return TextOfReadBuffer(codePage_, codePage_.FromUnicode(fits));
  }

  void IniWriteString(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) override {
    const std::string path = path_();
    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) return;
    // A file without write permission is read-only, for every user.
    if (exists && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return;
    std::string content;
    if (exists) {
      auto read = ReadFile(path);
      if (!read) return;
      content = std::move(*read);
    }
    const std::u16string_view sectionName = TrimBlanks(section);
    const std::u16string_view keyName = TrimBlanks(key);
    if (keyName.empty()) return;

    ProfileText profile = ParseProfile(codePage_, content);
    auto encode = [&](std::u16string_view text) {
      return profile.utf8 ? Utf8FromUtf16(text) : codePage_.FromUnicode(text);
    };
    auto newKeyLine = [&] {
      Line line;
      line.bytes = encode(std::u16string(keyName) + u"=" + std::u16string(value));
      return line;
    };
    const auto range = FindSection(profile, sectionName);
    if (!range) {
      Line header;
      header.bytes = encode(u"[" + std::u16string(sectionName) + u"]");
      header.isSection = true;
      profile.lines.push_back(std::move(header));
      profile.lines.push_back(newKeyLine());
    } else if (const auto index = FindKey(profile, *range, keyName)) {
      Line& line = profile.lines[*index];
      line.bytes = encode(line.name + u"=" + std::u16string(value));
    } else {
      // After the last line of the section that is not blank.
      size_t at = range->end;
      while (at > range->begin && profile.lines[at - 1].blank) --at;
      profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), newKeyLine());
    }

    std::string output = profile.utf8 ? std::string(kUtf8Mark) : std::string();
    for (const Line& line : profile.lines) output += line.bytes + "\r\n";
    if (exists && output == content) return;
    Replace(path, exists ? status.st_mode & 07777 : NewFileMode(), output);
  }

 private:
  // Writes a sibling file and moves it over path, so that the file holds
  // either its former or its new content.
  static void Replace(const std::string& path, mode_t mode, const std::string& content) {
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return;
    bool good = true;
    for (size_t done = 0; good && done < content.size();) {
      const ssize_t written = write(fd, content.data() + done, content.size() - done);
      if (written < 0 && errno == EINTR) continue;
      good = written > 0;
      if (good) done += static_cast<size_t>(written);
    }
    good = good && fchmod(fd, mode) == 0;
    good = close(fd) == 0 && good;
    if (!good || rename(temporary.c_str(), target.c_str()) != 0) unlink(temporary.c_str());
  }

  const CodePage& codePage_;
  std::function<std::string()> path_;
};

std::string ExecutableFolder() {
  std::string link(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
  if (length <= 0) return ".";
  link.resize(static_cast<size_t>(length));
  const size_t slash = link.rfind('/');
  return slash == std::string::npos ? "." : link.substr(0, slash);
}

}  // namespace

std::unique_ptr<Profile> MakeProfileFile(const CodePage& codePage, std::u16string path) {
  return std::make_unique<PosixProfile>(codePage, [host = Utf8FromUtf16(path)] { return host; });
}

std::unique_ptr<Profile> MakeSettingsFile(const CodePage& codePage) {
  return std::make_unique<PosixProfile>(codePage,
                                        [] { return ExecutableFolder() + "/Boxferry.ini"; });
}

}  // namespace boxferry
