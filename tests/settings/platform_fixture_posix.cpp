// The values as Wine saves them in user.reg, in a prefix that lives as long
// as the test program; WINEPREFIX points there.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform_fixture.h"
#include "test_folder.h"
#include "text/codepage.h"

namespace boxferry::testing {

namespace {

// Renders a list of registry values as the text of a user.reg file, in a folder that WINEPREFIX is
// pointed at. SetRegistryValues groups the values by key, has Data render each one and Escape
// quote names and strings, and then writes the whole file anew. ClearRegistryValues removes that
// file but leaves the variable set. The folder is a static made on first use, so every call works
// on the same one.
const TestFolder& Prefix() {
  static const TestFolder prefix;
  return prefix;
}

// Escaped the way Wine writes names and strings.
std::string Escape(const std::u16string& text, std::string_view special) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // An octal escape before a digit is padded to three places, or the digit would read as part of
    // it: a tab before "1" becomes \0111, a tab before a space just \11.
    const bool digitFollows = i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9';
    char escaped[8];
    if (unit > 127) {
      std::snprintf(escaped, sizeof escaped, "\\x%04x", static_cast<unsigned>(unit));
      out += escaped;
    } else if (unit < 32) {
      std::snprintf(escaped, sizeof escaped, digitFollows ? "\\%03o" : "\\%o",
                    static_cast<unsigned>(unit));
      out += escaped;
    } else {
      const char c = static_cast<char>(unit);
      // A backslash is doubled in any text; special adds the delimiters of the place, the quote in
      // strings and the brackets in key headers.
      if (c == '\\' || special.find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  }
  return out;
}

std::string Data(const RegistryValue& value) {
  char text[32];
  if (value.type == kDword) {
    uint32_t number = 0;
    // Little-endian: the bytes 41 42 43 00 give dword:00434241. Data shorter than four bytes
    // leaves the high ones zero.
    for (size_t i = 0; i < 4 && i < value.data.size(); ++i) {
      number |= static_cast<uint32_t>(static_cast<unsigned char>(value.data[i])) << (8 * i);
    }
    std::snprintf(text, sizeof text, "dword:%08x", number);
    return text;
  }
  if (value.type == kSz || value.type == kExpandSz || value.type == kMultiSz) {
    // Stored in UTF-16 with its terminator, which user.reg leaves out.
    std::u16string unicode = value.text;
    if (unicode.empty()) {
      unicode = SystemCodePage().ToUnicode(value.data);
      // Drops one NUL only, so "first\0second\0\0" keeps the NUL that ends its second string.
      if (!unicode.empty() && unicode.back() == u'\0') unicode.pop_back();
    }
    std::string prefix;
    if (value.type != kSz) {
      std::snprintf(text, sizeof text, "str(%x):", static_cast<unsigned>(value.type));
      prefix = text;
    }
    return prefix + "\"" + Escape(unicode, "\"") + "\"";
  }
  std::snprintf(text, sizeof text,
                value.type == kBinary ? "hex:" : "hex(%x):", static_cast<unsigned>(value.type));
  std::string out = text;
  for (size_t i = 0; i < value.data.size(); ++i) {
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(value.data[i]));
    out += text;
    // Breaks the line after each 24 bytes; the last byte gets neither comma nor break.
    if (i + 1 < value.data.size()) out += (i % 24 == 23) ? ",\\\n  " : ",";
  }
  return out;
}

}  // namespace

void SetRegistryValues(const std::vector<RegistryValue>& values) {
  // Collects the lines of a key under one header, even when its values are apart in the list.
  std::map<std::string, std::string> keys;
  for (const RegistryValue& value : values) {
    // The default value has no name and stands as a bare @, without quotes.
    const std::string name =
        value.name.empty() ? "@"
                           : "\"" + Escape(SystemCodePage().ToUnicode(value.name), "\"") + "\"";
    keys[value.subKey] += name + "=" + Data(value) + "\n";
  }
  std::string file =
      "WINE REGISTRY Version 2\n;; All keys relative to "
      "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
  file += "\n[Software\\\\Wine] 1797729346\n#time=1dc0d2bcbdf8fe4\n\"Version\"=\"win10\"\n";
  for (const auto& [subKey, lines] : keys) {
    file += "\n[" + Escape(SystemCodePage().ToUnicode(subKey), "[]") + "] 1797729346\n";
    file += "#time=1dc0d2bcbdf8fe4\n" + lines;
  }
  WriteBytes(Prefix() / "user.reg", file);
  setenv("WINEPREFIX", Prefix().path().c_str(), 1);
}

void ClearRegistryValues() { std::filesystem::remove(Prefix() / "user.reg"); }

bool ReadOnlyIsEnforced(const std::filesystem::path&) { return true; }

bool WhileLockedAgainstSharing(const std::filesystem::path&, const std::function<void()>&) {
  return false;
}

}  // namespace boxferry::testing
