// Profile (INI) files as the Windows profile functions read and write them,
// for the hosts that lack those functions. Every call opens, reads and
// closes the file, one line at a time and in pieces, so that neither the
// size of the file nor the length of a line costs memory; a read of several
// keys finds them all in one pass. A write (of one key or several) copies
// the file with its changes to a sibling file and moves that over it, so a
// failed write leaves the former content.
#include "settings/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "host/buffered_writer.h"
#include "host/fd_posix.h"
#include "settings/settings_file_posix.h"
#include "settings/read_buffer.h"
#include "text/ascii.h"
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

  const LineMeaning& meaning() const { return meaning_; }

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

// One section and key that a scan looks for, their names trimmed.
struct Wanted {
  std::u16string_view section;
  std::u16string_view key;
};

// Walks the lines of an open profile file for some sections and keys at
// once. A line is decoded only as far as its meaning for them can change.
class ProfileScan {
 public:
  ProfileScan(const CodePage& codePage, int fd, std::span<const Wanted> wanted)
      : reader_(fd, true), utf8_(reader_.SkipPrefix(kUtf8Mark)), decoder_(codePage, utf8_) {
    parsers_.reserve(wanted.size());
    for (const Wanted& w : wanted) parsers_.emplace_back(w.section, w.key, !w.section.empty());
    keep_.assign(wanted.size(), false);
  }

  bool utf8() const { return utf8_; }

  // Whether the next line's meaning for wanted i keeps the value of a
  // matching key.
  void KeepValue(size_t i, bool keep) { keep_[i] = keep; }

  // Reads the next line: false at the end of the file. rawKeep asks for the
  // first bytes of the line as they stand (raw()).
  bool Next(size_t rawKeep = 0) {
    if (!reader_.NextLine()) return false;
    for (size_t i = 0; i < parsers_.size(); ++i) parsers_[i].Start(keep_[i]);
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
               !Settled()) {
          Add(static_cast<char16_t>(piece[ascii++]));
        }
      }
      if (!Settled()) Add(decoder_.Decode(piece.substr(ascii)));
      if (Settled() && raw_.size() >= rawKeep) {
        reader_.SkipRest();
        break;
      }
    }
    Add(decoder_.Finish());
    // The mark alone is a file without lines.
    if (length == 0 && reader_.end() == LineEnd::kEndOfFile) return false;
    for (LineParser& parser : parsers_) parser.Finish();
    return true;
  }
  // The line's meaning for wanted i, after Next.
  const LineMeaning& meaning(size_t i) const { return parsers_[i].meaning(); }
  const std::string& raw() const { return raw_; }
  LineEnd end() const { return reader_.end(); }

 private:
  bool Settled() const {
    return std::all_of(parsers_.begin(), parsers_.end(),
                       [](const LineParser& parser) { return parser.Settled(); });
  }
  // A parser that is settled takes no more of the line.
  void Add(char16_t c) {
    for (LineParser& parser : parsers_) {
      if (!parser.Settled()) parser.Add(c);
    }
  }
  void Add(std::u16string_view text) {
    for (LineParser& parser : parsers_) {
      for (size_t i = 0; i < text.size() && !parser.Settled(); ++i) parser.Add(text[i]);
    }
  }

  PieceLineReader reader_;
  bool utf8_;
  LineDecoder decoder_;
  std::vector<LineParser> parsers_;
  std::vector<bool> keep_;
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
  std::u16string replacedName;  // of the key line that the write replaces
  bool sameLine = false;        // that line holds exactly what it would get
};

// What a file gets from writes one after the other, all found from the file
// as it was: each write's key line goes over a line of the file, among the
// lines inserted before a line of it, or into a section added at its end.
// A write that would leave the file as it stands changes nothing.
class WriteEdits {
 public:
  struct KeyLine {
    std::u16string name;
    std::u16string value;
    std::u16string Text() const { return name + u"=" + value; }
  };
  struct AddedSection {
    std::u16string name;
    std::vector<KeyLine> lines;
  };

  // crLfOnly: every line of the file ends with CR LF, as the writer ends
  // them. True when the write changes the file.
  bool Add(const WritePlan& plan, std::u16string_view section, std::u16string_view key,
           std::u16string_view value, bool crLfOnly) {
    if (plan.replace) {
      const std::u16string text = plan.replacedName + u"=" + std::u16string(value);
      const auto replaced = replaced_.find(*plan.replace);
      const bool same = replaced != replaced_.end() ? replaced->second == text
                                                    : plan.sameLine && (changed_ || crLfOnly);
      if (same) return false;
      replaced_[*plan.replace] = text;
    } else if (plan.insertBefore) {
      if (!Set(inserted_[*plan.insertBefore], key, value)) return false;
    } else {
      const auto added = std::find_if(added_.begin(), added_.end(), [&](const AddedSection& a) {
        return SameNameIgnoringCase(a.name, section);
      });
      if (added == added_.end()) {
        added_.push_back({std::u16string(section), {{std::u16string(key), std::u16string(value)}}});
      } else if (!Set(added->lines, key, value)) {
        return false;
      }
    }
    changed_ = true;
    return true;
  }

  bool changed() const { return changed_; }
  // The new text of line index, or nullptr when it stays.
  const std::u16string* Replaced(size_t index) const {
    const auto found = replaced_.find(index);
    return found == replaced_.end() ? nullptr : &found->second;
  }
  // The key lines that go before line index (the number of lines: at the end).
  const std::vector<KeyLine>* InsertedBefore(size_t index) const {
    const auto found = inserted_.find(index);
    return found == inserted_.end() ? nullptr : &found->second;
  }
  const std::vector<AddedSection>& added() const { return added_; }

 private:
  // The key's line among lines gets value, or a new line is added; false
  // when it holds value already.
  static bool Set(std::vector<KeyLine>& lines, std::u16string_view key, std::u16string_view value) {
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const KeyLine& l) {
      return SameNameIgnoringCase(l.name, key);
    });
    if (line == lines.end()) {
      lines.push_back({std::u16string(key), std::u16string(value)});
      return true;
    }
    if (line->value == value) return false;
    line->value = value;
    return true;
  }

  bool changed_ = false;
  std::map<size_t, std::u16string> replaced_;
  std::map<size_t, std::vector<KeyLine>> inserted_;
  std::vector<AddedSection> added_;
};

class PosixProfile final : public Profile {
 public:
  PosixProfile(const CodePage& codePage, std::function<std::string()> path)
      : codePage_(codePage), path_(std::move(path)) {}

  std::u16string IniReadString(std::u16string_view section,
                               std::u16string_view key) const override {
    ProfileKey one{section, key, {}};
    IniReadStrings(std::span<ProfileKey>(&one, 1));
    return std::move(one.value);
  }

  // One pass over the file finds every key.
  void IniReadStrings(std::span<ProfileKey> keys) const override {
    for (ProfileKey& key : keys) key.value.clear();
    const ScopedFd file = OpenRegularFile(path_());
    if (!file) return;
    std::vector<Wanted> wanted;
    std::vector<SectionRange> ranges;
    std::vector<bool> done;
    for (const ProfileKey& key : keys) {
      const Wanted w{TrimOf(key.section, kBlanks), TrimOf(key.key, kBlanks)};
      wanted.push_back(w);
      ranges.emplace_back(w.section.empty());
      done.push_back(w.key.empty());
    }
    ProfileScan scan(codePage_, file.get(), wanted);
    size_t open = static_cast<size_t>(std::count(done.begin(), done.end(), false));
    while (open > 0) {
      for (size_t i = 0; i < keys.size(); ++i) scan.KeepValue(i, !done[i] && ranges[i].inside());
      if (!scan.Next()) break;
      for (size_t i = 0; i < keys.size(); ++i) {
        if (done[i]) continue;
        const LineMeaning& line = scan.meaning(i);
        if (ranges[i].Take(line) && line.nameMatches) {
          // The value goes through the 1024-byte buffer: at most 1023
          // bytes, and never half a character.
          if (line.hasValue) {
            const std::u16string fits = MidAnsiBytes(codePage_, line.value.Unquoted(), 1,
                                                     static_cast<int32_t>(kReadBufferSize - 1));
            keys[i].value = TextOfReadBuffer(codePage_, codePage_.FromUnicode(fits));
          }
          done[i] = true;
        } else if (ranges[i].passed()) {
          done[i] = true;
        }
        if (done[i]) --open;
      }
    }
  }

  bool IniWriteString(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) override {
    const ProfileKey one{section, key, std::u16string(value)};
    return IniWriteStrings(std::span<const ProfileKey>(&one, 1));
  }

  // All the writes planned from one pass over the file, then one copy of it
  // with every change, moved over it once.
  bool IniWriteStrings(std::span<const ProfileKey> keys) override {
    if (keys.size() > 1 && !PlannedTogether(keys)) return Profile::IniWriteStrings(keys);
    const std::string path = path_();
    struct stat status {};
    const ScopedFd file = OpenRegularFile(path, &status);
    const bool exists = static_cast<bool>(file);
    // A file that is there but cannot be read (or is no regular file) is
    // left alone; only a missing one is created.
    if (!exists && stat(path.c_str(), &status) == 0) return false;
    // A file without write permission is read-only, for every user.
    if (exists && !Writable(status.st_mode)) return false;
    std::vector<Wanted> wanted;
    for (const ProfileKey& key : keys) {
      wanted.push_back({TrimOf(key.section, kBlanks), TrimOf(key.key, kBlanks)});
    }
    bool utf8 = false;
    bool crLfOnly = true;
    const std::vector<WritePlan> plans = Plan(file.get(), wanted, keys, utf8, crLfOnly);
    WriteEdits edits;
    const mode_t mode = exists ? status.st_mode & 07777 : NewFileMode();
    // A key without a name ends the writes, and so does a file that the
    // writes so far created without write permission.
    bool all = true;
    for (size_t i = 0; i < keys.size() && all; ++i) {
      all = !wanted[i].key.empty() && (exists || !edits.changed() || Writable(mode));
      if (all) edits.Add(plans[i], wanted[i].section, wanted[i].key, keys[i].value, crLfOnly);
    }
    if (!edits.changed()) return all;
    auto encode = [&](std::u16string_view text) {
      return utf8 ? Utf8FromUtf16(text) : codePage_.FromUnicode(text);
    };
    const auto writeLines = [&](ByteWriter& out, const std::vector<WriteEdits::KeyLine>* lines) {
      if (!lines) return;
      for (const WriteEdits::KeyLine& line : *lines) {
        out.Write(encode(line.Text()));
        out.Write("\r\n");
      }
    };
    const bool replaced = Replace(path, mode, [&](ByteWriter& out) {
      if (utf8) out.Write(kUtf8Mark);
      size_t index = 0;
      if (exists) {
        if (lseek(file.get(), 0, SEEK_SET) != 0) return false;
        PieceLineReader reader(file.get(), true);
        reader.SkipPrefix(kUtf8Mark);
        std::string_view piece;
        for (; reader.NextLine(); ++index) {
          writeLines(out, edits.InsertedBefore(index));
          size_t length = 0;
          if (const std::u16string* text = edits.Replaced(index)) {
            out.Write(encode(*text));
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
      writeLines(out, edits.InsertedBefore(index));
      for (const WriteEdits::AddedSection& section : edits.added()) {
        out.Write(encode(u"[" + section.name + u"]"));
        out.Write("\r\n");
        writeLines(out, &section.lines);
      }
      return true;
    });
    return replaced && all;
  }

 private:
  static bool Writable(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

  // Whether writes planned together from the file as it is give what they
  // give one after the other: so when no key line written can read as
  // something else (a line break in it, a name that holds "=" or starts
  // like a section header, a section name with "]", a name that the file's
  // encoding cannot hold).
  bool PlannedTogether(std::span<const ProfileKey> keys) const {
    const auto keeps = [&](std::u16string_view text) {
      return text.find_first_of(u"\r\n") == std::u16string_view::npos &&
             codePage_.ToUnicode(codePage_.FromUnicode(text)) == text;
    };
    return std::all_of(keys.begin(), keys.end(), [&](const ProfileKey& key) {
      const std::u16string_view name = TrimOf(key.key, kBlanks);
      const std::u16string_view section = TrimOf(key.section, kBlanks);
      return keeps(name) && keeps(section) &&
             key.value.find_first_of(u"\r\n") == std::u16string::npos &&
             name.find(u'=') == std::u16string_view::npos && !name.starts_with(u'[') &&
             section.find(u']') == std::u16string_view::npos;
    });
  }

  // The pass over the file that plans the writes: where each key line goes,
  // and whether it would change its line at all. utf8: the file starts with
  // the UTF-8 mark; crLfOnly: every line ends with CR LF.
  std::vector<WritePlan> Plan(int fd, std::span<const Wanted> wanted,
                              std::span<const ProfileKey> keys, bool& utf8, bool& crLfOnly) const {
    std::vector<WritePlan> plans(wanted.size());
    if (fd < 0) return plans;
    ProfileScan scan(codePage_, fd, wanted);
    utf8 = scan.utf8();
    auto encode = [&](std::u16string_view text) {
      return utf8 ? Utf8FromUtf16(text) : codePage_.FromUnicode(text);
    };
    std::vector<SectionRange> ranges;
    std::vector<size_t> insertAt(wanted.size(), 0);
    std::vector<size_t> rawKeep;
    for (size_t i = 0; i < wanted.size(); ++i) {
      ranges.emplace_back(wanted[i].section.empty());
      // A replaced line is written with the name it has, which differs from
      // the key's at most in the case of ASCII letters: as many bytes. One
      // byte more tells a longer line.
      rawKeep.push_back(encode(std::u16string(wanted[i].key) + u"=" + keys[i].value).size() + 1);
    }
    for (size_t index = 0;; ++index) {
      size_t keep = 0;
      for (size_t i = 0; i < wanted.size(); ++i) {
        if (!plans[i].replace) keep = std::max(keep, rawKeep[i]);
      }
      if (!scan.Next(keep)) break;
      crLfOnly = crLfOnly && scan.end() == LineEnd::kCrLf;
      for (size_t i = 0; i < wanted.size(); ++i) {
        const LineMeaning& line = scan.meaning(i);
        const bool inRange = ranges[i].Take(line);
        if (ranges[i].inside() && line.isSection) insertAt[i] = index + 1;
        if (!inRange) continue;
        if (!line.blank) insertAt[i] = index + 1;
        if (!plans[i].replace && line.nameMatches) {
          plans[i].replace = index;
          plans[i].replacedName = line.name;
          plans[i].sameLine = scan.raw() == encode(line.name + u"=" + keys[i].value);
        }
      }
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (!plans[i].replace && ranges[i].found()) plans[i].insertBefore = insertAt[i];
    }
    return plans;
  }

  // Writes a sibling file and moves it over path, so that the file holds
  // either its former or its new content. A link is written through: the
  // file it names gets the new content and the link stays. True when the
  // new content took the file's place.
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
