// The registry of a Wine prefix, read from its user.reg: the file in which
// Wine keeps HKEY_CURRENT_USER, and so the values that Becky! and infoCarry
// Manager store when they run under Wine. Read only, and read anew on every
// call: Wine rewrites the file while it runs.
#include "settings/registry.h"

#include <optional>

#include "text/ascii.h"
#include "text/utf8.h"
#include "settings/read_buffer.h"
#include "host/fd_posix.h"
#include "host/wine_prefix.h"
#include "settings/settings_file_posix.h"

namespace boxferry {

namespace {

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

// Up to maxDigits hex digits from position; how many were taken.
int ParseHexNumber(std::string_view line, size_t& position, int maxDigits, uint32_t& number) {
  number = 0;
  int digits = 0;
  while (digits < maxDigits && position < line.size() && HexDigitValue(line[position]) >= 0) {
    number = number * 16 + static_cast<uint32_t>(HexDigitValue(line[position++]));
    ++digits;
  }
  return digits;
}

// One registry value as user.reg holds it: its type and its data.
struct Value {
  uint32_t type = 0;
  std::string data;
};

// Reads one line of user.reg at a time, without its line end, keeping only
// its first cap bytes. Wine writes short lines; a line longer than the cap
// holds nothing this reader could use: no name it is asked for fits in it
// (see LineCap), and a value cut there would be too long for the read buffer.
class LineSource {
 public:
  LineSource(int fd, size_t cap) : reader_(fd, false), cap_(cap) {}
  bool Next(std::string& line) {
    if (!reader_.NextLine()) return false;
    line.clear();
    size_t length = 0;
    char last = '\0';
    std::string_view piece;
    while (reader_.NextPiece(piece)) {
      if (line.size() < cap_) line.append(piece.substr(0, cap_ - line.size()));
      length += piece.size();
      if (!piece.empty()) last = piece.back();
      if (line.size() >= cap_ && length > cap_) reader_.SkipRest();
    }
    cut_ = length > line.size();
    if (!cut_ && last == '\r') line.pop_back();
    return true;
  }
  // Whether the line last read was longer than the cap.
  bool cut() const { return cut_; }

 private:
  PieceLineReader reader_;
  size_t cap_;
  bool cut_ = false;
};

// Room for the escaped names asked for (six bytes a unit at most, as \x0041)
// and for the escaped text of any value that fits the read buffer after them.
size_t LineCap(std::u16string_view subKey, std::u16string_view valueName) {
  return 64 * 1024 + 6 * (subKey.size() + valueName.size() + kReadBufferSize);
}

// The escaped text from position up to the unescaped end character, which
// it steps over. Escapes as Wine writes them: \\ \" \n \t ..., octal \0 to
// \377, \x followed by up to four hex digits (one UTF-16 unit). Raw bytes
// beyond ASCII are taken as UTF-8. nullopt when the end character is missing.
std::optional<std::u16string> ParseEscaped(std::string_view line, size_t& position, char end) {
  std::u16string text;
  std::string raw;  // a run of unescaped bytes, decoded as one
  auto flush = [&] {
    text += Utf16FromUtf8(raw);
    raw.clear();
  };
  while (position < line.size()) {
    const char c = line[position++];
    if (c == end) {
      flush();
      return text;
    }
    if (c != '\\') {
      raw += c;
      continue;
    }
    flush();
    if (position >= line.size()) return std::nullopt;
    const char e = line[position++];
    switch (e) {
      case 'a':
        text += u'\a';
        break;
      case 'b':
        text += u'\b';
        break;
      case 'e':
        text += char16_t{0x1b};
        break;
      case 'f':
        text += u'\f';
        break;
      case 'n':
        text += u'\n';
        break;
      case 'r':
        text += u'\r';
        break;
      case 't':
        text += u'\t';
        break;
      case 'v':
        text += u'\v';
        break;
      case 'x': {
        uint32_t unit = 0;
        text += ParseHexNumber(line, position, 4, unit) == 0 ? u'x' : static_cast<char16_t>(unit);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned unit = static_cast<unsigned>(e - '0');
          for (int more = 0;
               more < 2 && position < line.size() && line[position] >= '0' && line[position] <= '7';
               ++more) {
            unit = unit * 8 + static_cast<unsigned>(line[position++] - '0');
          }
          text += static_cast<char16_t>(unit);
        } else {
          text += static_cast<char16_t>(static_cast<unsigned char>(e));
        }
    }
  }
  return std::nullopt;
}

bool Consume(std::string_view line, size_t& position, std::string_view word) {
  if (line.substr(position, word.size()) != word) return false;
  position += word.size();
  return true;
}

// The hex number of a type, as in "str(2):" or "hex(7):", with its ")".
std::optional<uint32_t> ParseType(std::string_view line, size_t& position) {
  uint32_t type = 0;
  if (ParseHexNumber(line, position, 8, type) == 0 || !Consume(line, position, "):")) {
    return std::nullopt;
  }
  return type;
}

void AppendUtf16(std::string& data, std::u16string_view text) {
  for (char16_t unit : text) {
    data += static_cast<char>(unit & 0xff);
    data += static_cast<char>(unit >> 8);
  }
}

// Hex data beyond this does not fit the read buffer, even as UTF-16 text
// that becomes one byte a unit.
constexpr size_t kHexDataLimit = 2 * kReadBufferSize + 2;

// "01,ab,\" continued on the next lines (after leading blanks) up to a line
// that does not end with a backslash. false also for data too long to be read.
bool ParseHex(std::string line, size_t position, LineSource& source, std::string& data) {
  for (;;) {
    if (source.cut() || data.size() > kHexDataLimit) return false;
    while (position < line.size()) {
      const char c = line[position];
      if (c == ' ' || c == '\t' || c == ',') {
        ++position;
      } else if (c == '\\' && position + 1 == line.size()) {
        if (!source.Next(line)) return false;
        position = 0;
        break;
      } else if (position + 1 < line.size() && HexDigitValue(c) >= 0 &&
                 HexDigitValue(line[position + 1]) >= 0) {
        data += static_cast<char>(HexDigitValue(c) * 16 + HexDigitValue(line[position + 1]));
        position += 2;
      } else {
        return false;
      }
    }
    if (position >= line.size()) return true;
  }
}

// The data after "Name"=; nullopt when the line is damaged.
std::optional<Value> ParseData(const std::string& line, size_t position, LineSource& source) {
  Value value;
  if (Consume(line, position, "\"")) {
    value.type = kRegSz;
  } else if (Consume(line, position, "str(")) {
    const auto type = ParseType(line, position);
    if (!type || !Consume(line, position, "\"")) return std::nullopt;
    value.type = *type;
  } else if (Consume(line, position, "dword:")) {
    uint32_t number = 0;
    if (ParseHexNumber(line, position, 8, number) == 0) return std::nullopt;
    value.type = kRegDword;
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xff);
    return value;
  } else {
    if (Consume(line, position, "hex:")) {
      value.type = kRegBinary;
    } else if (Consume(line, position, "hex(")) {
      const auto type = ParseType(line, position);
      if (!type) return std::nullopt;
      value.type = *type;
    } else {
      return std::nullopt;
    }
    if (!ParseHex(line, position, source, value.data)) return std::nullopt;
    return value;
  }
  // A string form: the text and its terminating NUL, in UTF-16 as stored.
  const auto text = ParseEscaped(line, position, '"');
  if (!text) return std::nullopt;
  AppendUtf16(value.data, *text);
  AppendUtf16(value.data, std::u16string_view(u"\0", 1));
  return value;
}

std::optional<Value> FindValueIn(int fd, std::u16string_view subKey,
                                 std::u16string_view valueName) {
  LineSource source(fd, LineCap(subKey, valueName));
  std::string line;
  if (!source.Next(line) || line != "WINE REGISTRY Version 2") return std::nullopt;
  bool inKey = false;
  while (source.Next(line)) {
    if (line.empty()) continue;
    size_t position = 1;
    if (line[0] == '[') {
      const auto name = ParseEscaped(line, position, ']');
      inKey = name && SameNameIgnoringCase(*name, subKey);
      continue;
    }
    if (!inKey || (line[0] != '"' && line[0] != '@')) continue;
    std::u16string name;
    if (line[0] == '"') {
      auto quoted = ParseEscaped(line, position, '"');
      if (!quoted) continue;
      name = std::move(*quoted);
    }
    if (!Consume(line, position, "=") || !SameNameIgnoringCase(name, valueName)) continue;
    return ParseData(line, position, source);
  }
  return std::nullopt;
}

std::optional<Value> FindValue(const std::string& path, std::u16string_view subKey,
                               std::u16string_view valueName) {
  const ScopedFd fd = OpenRegularFile(path);
  if (!fd) return std::nullopt;
  return FindValueIn(fd.get(), subKey, valueName);
}

// What RegQueryValueExA leaves in its buffer: strings in the ANSI code page
// (as Windows sizes them, terminators included), every other type raw;
// nothing when the data does not fit.
std::optional<std::string> AnsiData(const CodePage& codePage, const Value& value) {
  std::string data;
  if (value.type == kRegSz || value.type == kRegExpandSz || value.type == kRegMultiSz) {
    std::u16string units;
    for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
      units += static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                     static_cast<unsigned char>(value.data[i + 1]) << 8);
    }
    data = codePage.FromUnicode(units);
  } else {
    data = value.data;
  }
  if (data.size() > kReadBufferSize) return std::nullopt;
  return data;
}

class UserRegRegistry final : public Registry {
 public:
  explicit UserRegRegistry(const CodePage& codePage) : codePage_(codePage) {}

  std::u16string RegReadString(uint32_t root, std::u16string_view subKey,
                               std::u16string_view valueName) const override {
    if (root != kHkeyCurrentUser) return u"";
    const std::string prefix = WinePrefixFolder();
    if (prefix.empty()) return u"";
    const auto value = FindValue(prefix + "/user.reg", subKey, valueName);
    if (!value) return u"";
    const auto data = AnsiData(codePage_, *value);
    if (!data) return u"";
    return TextOfReadBuffer(codePage_, *data);
  }

 private:
  const CodePage& codePage_;
};

}  // namespace

std::unique_ptr<Registry> MakeSystemRegistry(const CodePage& codePage) {
  return std::make_unique<UserRegRegistry>(codePage);
}

}  // namespace boxferry
