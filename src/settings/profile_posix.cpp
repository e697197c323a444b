// Profile (INI) files as the Windows profile functions read and write them,
// for the hosts that lack those functions. Every call opens, reads and
// closes the file, one line at a time and in pieces, so that neither the
// size of the file nor the length of a line costs memory; a write copies the
// file with its change to a sibling file and moves that over it, so a failed
// write leaves the former content.
#include "settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>

#include "host/buffered_writer.h"
#include "host/fd_posix.h"
#include "settings/settings_file_posix.h"
#include "settings/read_buffer.h"
#include "text/tools.h"
#include "text/utf8.h"

namespace boxferry {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// What the profile functions take for blanks around names and values.
constexpr std::u16string_view kBlanks = u" \t\n\v\f\r\x1a";

bool IsBlank(char16_t c) { return kBlanks.find(c) != std::u16string_view::npos; }

// The name of a section or key line, trimmed, against the one name looked
// for, as the text streams in: only as much of it is kept as that name is long.
class NameMatch {
 public:
  explicit NameMatch(std::u16string_view wanted) : wanted_(wanted) {}
  void Add(char16_t c) {
    if (mismatch_) return;
    if (IsBlank(c)) {
      // Leading blanks go; inner ones count once text follows them.
      if (!name_.empty() && pending_.size() <= wanted_.size()) pending_ += c;
      return;
    }
    for (const char16_t blank : pending_) Put(blank);
    pending_.clear();
    Put(c);
  }
  bool Matches() const { return !mismatch_ && name_.size() == wanted_.size(); }
  // No more text can make it match.
  bool Mismatched() const { return mismatch_; }
  const std::u16string& name() const { return name_; }

 private:
  void Put(char16_t c) {
    if (mismatch_ || name_.size() >= wanted_.size() ||
        UpperAscii(c) != UpperAscii(wanted_[name_.size()])) {
      mismatch_ = true;
      return;
    }
    name_ += c;
  }

  std::u16string_view wanted_;
  std::u16string name_;
  std::u16string pending_;
  bool mismatch_ = false;
};

// The trimmed value of a key line, of which a read needs no more than the
// read buffer takes: its start, its last character (for the quotes) and its
// length.
class ValueText {
 public:
  void Add(char16_t c) {
    if (IsBlank(c)) {
      if (length_ == 0) return;
      ++pendingLength_;
      if (kept_.size() + pending_.size() < kKeep) pending_ += c;
      return;
    }
    kept_ += pending_;
    pending_.clear();
    length_ += pendingLength_ + 1;
    pendingLength_ = 0;
    if (kept_.size() < kKeep) kept_ += c;
    last_ = c;
  }
  // The value without matching single or double quotes around it, as far
  // as it was kept.
  std::u16string_view Unquoted() const {
    const std::u16string_view text = kept_;
    if (length_ >= 2 && (text.front() == u'"' || text.front() == u'\'') && last_ == text.front()) {
      return length_ == text.size() ? text.substr(1, text.size() - 2) : text.substr(1);
    }
    return text;
  }

 private:
  // Well beyond the 1023 bytes (so at most 1023 characters) that come back.
  static constexpr size_t kKeep = 2 * kReadBufferSize;
  std::u16string kept_;
  std::u16string pending_;
  size_t length_ = 0;
  size_t pendingLength_ = 0;
  char16_t last_ = 0;
};

// What one line means to a call that looks for one section and one key.
struct LineMeaning {
  bool blank = true;
  bool isSection = false;
  bool nameMatches = false;  // the section's name, or the key's
  bool hasValue = false;     // a key line with "="
  std::u16string name;       // the key's name as written, when it matches
  ValueText value;           // when it matches and the value was asked for
};

// Reads the meaning of a line from its text as it streams in: a line whose
// first character that is not blank is "[" and that holds a "]" is a
// section header, named by what stands between "[" and the last "]"; any
// other line that is not blank is a key line, named by what stands before
// the first "=", with the value after it.
class LineParser {
 public:
  LineParser(std::u16string_view section, std::u16string_view key, bool compareSections)
      : section_(section), key_(key), compareSections_(compareSections) {}

  void Start(bool keepValue) {
    meaning_ = LineMeaning{};
    sectionName_ = NameMatch(section_);
    keyName_ = NameMatch(key_);
    keepValue_ = keepValue;
    bracket_ = closed_ = equals_ = false;
  }

  void Add(std::u16string_view text) {
    for (const char16_t c : text) Add(c);
  }

  void Add(char16_t c) {
    if (meaning_.blank) {
      if (IsBlank(c)) return;
      meaning_.blank = false;
      bracket_ = c == u'[';
      if (bracket_) {
        // A line without "]" is a key line, and "[" starts its name.
        keyName_.Add(c);
        return;
      }
    }
    if (bracket_) {
      if (c == u']') {
        closed_ = true;
        sectionMatches_ = sectionName_.Matches();
      }
      sectionName_.Add(c);
    }
    if (!equals_) {
      if (c == u'=') {
        equals_ = true;
        keyMatches_ = keyName_.Matches();
      } else {
        keyName_.Add(c);
      }
    } else if (keyMatches_ && keepValue_) {
      meaning_.value.Add(c);
    }
  }

  // Whether the rest of the line can still change its meaning.
  bool Settled() const {
    if (meaning_.blank) return false;
    if (bracket_ && !closed_) return false;
    // A later "]" still takes the match of a header that matches so far.
    if (closed_) return !compareSections_ || (sectionName_.Mismatched() && !sectionMatches_);
    if (!equals_) return keyName_.Mismatched();
    return !keyMatches_ || !keepValue_;
  }

  LineMeaning& Finish() {
    if (closed_) {
      meaning_.isSection = true;
      meaning_.nameMatches = sectionMatches_;
    } else if (!meaning_.blank) {
      meaning_.hasValue = equals_;
      meaning_.nameMatches = equals_ ? keyMatches_ : keyName_.Matches();
      if (meaning_.nameMatches) meaning_.name = keyName_.name();
    }
    return meaning_;
  }

 private:
  std::u16string_view section_;
  std::u16string_view key_;
  bool compareSections_;
  LineMeaning meaning_;
  NameMatch sectionName_{section_};
  NameMatch keyName_{key_};
  bool keepValue_ = false;
  bool bracket_ = false;
  bool closed_ = false;
  bool sectionMatches_ = false;
  bool equals_ = false;
  bool keyMatches_ = false;
};

// The length of the longest start of UTF-8 bytes after which no sequence
// begun is still waiting for bytes to come: a lead byte is never part of
// another sequence, so only the last three bytes need a look.
size_t WholeCharacterBytesUtf8(std::string_view bytes) {
  for (size_t back = std::min<size_t>(3, bytes.size()); back > 0; --back) {
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back) return bytes.size() - back;
  }
  return bytes.size();
}

// Decodes the pieces of one line as the whole line would decode: a
// character that a piece cuts waits for the next piece.
class LineDecoder {
 public:
  LineDecoder(const CodePage& codePage, bool utf8) : codePage_(codePage), utf8_(utf8) {}
  void Start() { carry_.clear(); }
  bool Empty() const { return carry_.empty(); }
  std::u16string_view Decode(std::string_view piece) {
    carry_.append(piece);
    const size_t whole = utf8_ ? WholeCharacterBytesUtf8(carry_) : WholeCharacterBytes932(carry_);
    text_ = Convert(std::string_view(carry_).substr(0, whole));
    carry_.erase(0, whole);
    return text_;
  }
  std::u16string_view Finish() {
    text_ = Convert(carry_);
    carry_.clear();
    return text_;
  }

 private:
  std::u16string Convert(std::string_view bytes) const {
    return utf8_ ? Utf16FromUtf8(bytes) : codePage_.ToUnicode(bytes);
  }
  const CodePage& codePage_;
  bool utf8_;
  std::string carry_;
  std::u16string text_;
};

// Walks the lines of an open profile file for one section and one key. A
// line is decoded only as far as its meaning for them can change.
class ProfileScan {
 public:
  ProfileScan(const CodePage& codePage, int fd, std::u16string_view section,
              std::u16string_view key)
      : reader_(fd, true),
        utf8_(reader_.SkipPrefix(kUtf8Mark)),
        decoder_(codePage, utf8_),
        parser_(section, key, !section.empty()) {}

  bool utf8() const { return utf8_; }

  // The next line's meaning; keepValue asks for the value of a matching key,
  // and rawKeep for the first bytes of the line as they stand (raw()).
  const LineMeaning* Next(bool keepValue, size_t rawKeep = 0) {
    if (!reader_.NextLine()) return nullptr;
    parser_.Start(keepValue);
    decoder_.Start();
    raw_.clear();
    size_t length = 0;
    std::string_view piece;
    while (reader_.NextPiece(piece)) {
      length += piece.size();
      if (raw_.size() < rawKeep) raw_.append(piece.substr(0, rawKeep - raw_.size()));
      // ASCII bytes at a character's start are characters of their own in
      // both encodings, and most lines are all ASCII: they need no decoder.
      size_t ascii = 0;
      if (decoder_.Empty()) {
        while (ascii < piece.size() && static_cast<unsigned char>(piece[ascii]) < 0x80 &&
               !parser_.Settled()) {
          parser_.Add(static_cast<char16_t>(piece[ascii++]));
        }
      }
      if (!parser_.Settled()) parser_.Add(decoder_.Decode(piece.substr(ascii)));
      if (parser_.Settled() && raw_.size() >= rawKeep) {
        reader_.SkipRest();
        break;
      }
    }
    parser_.Add(decoder_.Finish());
    // The mark alone is a file without lines.
    if (length == 0 && reader_.end() == LineEnd::kEndOfFile) return nullptr;
    return &parser_.Finish();
  }
  const std::string& raw() const { return raw_; }
  LineEnd end() const { return reader_.end(); }

 private:
  PieceLineReader reader_;
  bool utf8_;
  LineDecoder decoder_;
  LineParser parser_;
  std::string raw_;
};

// The lines of the first section of the name asked for; the lines before
// the first section header form the section with the empty name.
class SectionRange {
 public:
  explicit SectionRange(bool wantedEmpty) : state_(wantedEmpty ? kInside : kBefore) {}
  // Takes the next line; whether it lies in the range.
  bool Take(const LineMeaning& line) {
    if (line.isSection) {
      if (state_ == kInside) {
        state_ = kAfter;
      } else if (state_ == kBefore && line.nameMatches) {
        state_ = kInside;
        found_ = true;
        return false;
      }
    }
    return state_ == kInside && !line.isSection;
  }
  bool found() const { return found_ || state_ != kBefore; }
  bool passed() const { return state_ == kAfter; }
  bool inside() const { return state_ == kInside; }

 private:
  enum State { kBefore, kInside, kAfter } state_;
  bool found_ = false;
};

// The new content of a settings file, buffered as memo files are. Its close
// gives it its mode and puts it on the disk before the file is let go.
class ReplacementFile final : public BufferedWriter {
 public:
  ReplacementFile(int fd, mode_t mode) : fd_(fd), mode_(mode) {}
  ~ReplacementFile() override { Close(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

 private:
  bool WriteAll(const char* data, size_t size) override {
    return boxferry::WriteAll(fd_, std::string_view(data, size));
  }
  // Replace moves the file over the settings file after the close.
  bool CloseFile(bool) override {
    const bool kept = fchmod(fd_, mode_) == 0 && fsync(fd_) == 0;
    return close(fd_) == 0 && kept;
  }

  int fd_;
  mode_t mode_;
};

// New files get the permissions the umask allows, like any other file.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Where a write puts its key line: over the line of the key, before a line
// (after the last line of the section that is not blank), or at the end
// with a new section header before it.
struct WritePlan {
  std::optional<size_t> replace;
  std::optional<size_t> insertBefore;
  bool utf8 = false;
  bool unchanged = false;  // the file already holds exactly what it would get
};

class PosixProfile final : public Profile {
 public:
  PosixProfile(const CodePage& codePage, std::function<std::string()> path)
      : codePage_(codePage), path_(std::move(path)) {}

  std::u16string IniReadString(std::u16string_view section,
                               std::u16string_view key) const override {
    const std::u16string_view keyName = TrimOf(key, kBlanks);
    if (keyName.empty()) return u"";
    const ScopedFd file = OpenRegularFile(path_());
    if (!file) return u"";
    const std::u16string_view sectionName = TrimOf(section, kBlanks);
    ProfileScan scan(codePage_, file.get(), sectionName, keyName);
    SectionRange range(sectionName.empty());
    while (const LineMeaning* line = scan.Next(range.inside())) {
      if (range.Take(*line) && line->nameMatches) {
        if (!line->hasValue) return u"";
        // The value goes through the 1024-byte buffer: at most 1023 bytes,
        // and never half a character.
        const std::u16string fits = MidAnsiBytes(codePage_, line->value.Unquoted(), 1,
                                                 static_cast<int32_t>(kReadBufferSize - 1));
        return TextOfReadBuffer(codePage_, codePage_.FromUnicode(fits));
      }
      if (range.passed()) return u"";
    }
    return u"";
  }

  bool IniWriteString(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) override {
    const std::string path = path_();
    struct stat status {};
    const ScopedFd file = OpenRegularFile(path, &status);
    const bool exists = static_cast<bool>(file);
    // A file that is there but cannot be read (or is no regular file) is
    // left alone; only a missing one is created.
    if (!exists && stat(path.c_str(), &status) == 0) return false;
    // A file without write permission is read-only, for every user.
    if (exists && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    const std::u16string_view sectionName = TrimOf(section, kBlanks);
    const std::u16string_view keyName = TrimOf(key, kBlanks);
    if (keyName.empty()) return false;

    const WritePlan plan = Plan(file.get(), sectionName, keyName, value);
    if (exists && plan.unchanged) return true;
    auto encode = [&](std::u16string_view text) {
      return plan.utf8 ? Utf8FromUtf16(text) : codePage_.FromUnicode(text);
    };
    return Replace(path, exists ? status.st_mode & 07777 : NewFileMode(), [&](ByteWriter& out) {
      if (plan.utf8) out.Write(kUtf8Mark);
      const std::string keyLine = encode(std::u16string(keyName) + u"=" + std::u16string(value));
      size_t index = 0;
      if (exists) {
        if (lseek(file.get(), 0, SEEK_SET) != 0) return false;
        PieceLineReader reader(file.get(), true);
        reader.SkipPrefix(kUtf8Mark);
        std::string_view piece;
        for (; reader.NextLine(); ++index) {
          if (plan.insertBefore == index) {
            out.Write(keyLine);
            out.Write("\r\n");
          }
          size_t length = 0;
          if (plan.replace == index) {
            out.Write(encode(replacedName_ + u"=" + std::u16string(value)));
            reader.SkipRest();
            length = 1;
          } else {
            while (reader.NextPiece(piece)) {
              out.Write(piece);
              length += piece.size();
            }
          }
          // The mark alone is a file without lines.
          if (length == 0 && reader.end() == LineEnd::kEndOfFile) break;
          out.Write("\r\n");
        }
      }
      if (plan.insertBefore == index) {
        out.Write(keyLine);
        out.Write("\r\n");
      } else if (!plan.replace && !plan.insertBefore) {
        out.Write(encode(u"[" + std::u16string(sectionName) + u"]"));
        out.Write("\r\n");
        out.Write(keyLine);
        out.Write("\r\n");
      }
      return true;
    });
  }

 private:
  // The first pass of a write: where the key line goes, and whether the
  // file would change at all (every line ends with CR LF, as the writer
  // ends them, and the key's line stays as it is).
  WritePlan Plan(int fd, std::u16string_view sectionName, std::u16string_view keyName,
                 std::u16string_view value) {
    WritePlan plan;
    replacedName_.clear();
    SectionRange range(sectionName.empty());
    size_t index = 0;
    size_t insertAt = 0;
    bool crLfOnly = true;
    bool sameLine = false;
    if (fd >= 0) {
      ProfileScan scan(codePage_, fd, sectionName, keyName);
      plan.utf8 = scan.utf8();
      auto encode = [&](std::u16string_view text) {
        return plan.utf8 ? Utf8FromUtf16(text) : codePage_.FromUnicode(text);
      };
      // A replaced line is written with the name it has, which differs from
      // keyName at most in the case of ASCII letters: as many bytes. One
      // byte more tells a longer line.
      const size_t rawKeep =
          encode(std::u16string(keyName) + u"=" + std::u16string(value)).size() + 1;
      for (const LineMeaning* line; (line = scan.Next(false, plan.replace ? 0 : rawKeep));
           ++index) {
        crLfOnly = crLfOnly && scan.end() == LineEnd::kCrLf;
        const bool inRange = range.Take(*line);
        if (range.inside() && line->isSection) insertAt = index + 1;
        if (!inRange) continue;
        if (!line->blank) insertAt = index + 1;
        if (!plan.replace && line->nameMatches) {
          plan.replace = index;
          replacedName_ = line->name;
          const std::u16string newLine = replacedName_ + u"=" + std::u16string(value);
          sameLine = scan.raw() == encode(newLine);
        }
      }
    }
    if (!plan.replace && range.found()) plan.insertBefore = insertAt;
    plan.unchanged = plan.replace && sameLine && crLfOnly;
    return plan;
  }

  // Writes a sibling file and moves it over path, so that the file holds
  // either its former or its new content. A link is written through: the
  // file it names gets the new content and the link stays.
  // True when the new content took the file's place.
  static bool Replace(const std::string& path, mode_t mode,
                      const std::function<bool(ByteWriter&)>& write) {
    std::string target = path;
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    ReplacementFile out(fd, mode);
    bool good = write(out);
    good = out.Close() && good;
    if (good && rename(temporary.c_str(), target.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
  }

  const CodePage& codePage_;
  std::function<std::string()> path_;
  std::u16string replacedName_;  // of the key line that the write replaces
};

std::string ExecutableFolder() {
  std::string link(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
  if (length <= 0) return ".";
  link.resize(static_cast<size_t>(length));
  const size_t slash = link.rfind('/');
  return slash == std::string::npos ? "." : link.substr(0, slash);
}

std::string SettingsFileHostPath() { return ExecutableFolder() + "/Boxferry.ini"; }

}  // namespace

std::unique_ptr<Profile> MakeProfileFile(const CodePage& codePage, std::u16string path) {
  return std::make_unique<PosixProfile>(codePage, [host = Utf8FromUtf16(path)] { return host; });
}

std::unique_ptr<Profile> MakeSettingsFile(const CodePage& codePage) {
  return std::make_unique<PosixProfile>(codePage, SettingsFileHostPath);
}

std::u16string SettingsFilePath() { return Utf16FromUtf8(SettingsFileHostPath()); }

}  // namespace boxferry
