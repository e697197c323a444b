// The text routines against what Windows itself does with code page 932 text
// on a Japanese system, for every character of the code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/narrow.h"
#include "text/tools.h"

namespace boxferry {
namespace {

struct Cp932Character {
  std::string bytes;
  char16_t unit;
};

std::u16string Decode(const std::string& bytes) {
  std::u16string text(bytes.size(), u'\0');
  const int count =
      MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()),
                          reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(text.size()));
  text.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return text;
}

// The half-width form as LCMapStringW gives it, before code page 932 has to
// hold it.
std::u16string WideMapped(const std::u16string& text) {
  wchar_t mapped[16] = {};
  const int size =
      LCMapStringW(0x411, LCMAP_HALFWIDTH, reinterpret_cast<const wchar_t*>(text.data()),
                   static_cast<int>(text.size()), mapped, 16);
  return std::u16string(reinterpret_cast<const char16_t*>(mapped),
                        size > 0 ? static_cast<size_t>(size) : 0);
}

// Every single byte and every lead/trail pair that the system decodes,
// strictly, to one real character (not to the private use area).
std::vector<Cp932Character> AllCharacters() {
  std::vector<Cp932Character> characters;
  auto consider = [&](const std::string& bytes) {
    wchar_t unit = 0;
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                            &unit, 1) != 1) {
      return;
    }
    if (unit >= 0xE000 && unit <= 0xF8FF) return;
    characters.push_back({bytes, static_cast<char16_t>(unit)});
  };
  for (int first = 0; first < 0x100; ++first) {
    consider(std::string(1, static_cast<char>(first)));
    if (!IsDBCSLeadByteEx(932, static_cast<BYTE>(first))) continue;
    for (int second = 0; second < 0x100; ++second) {
      consider(std::string{static_cast<char>(first), static_cast<char>(second)});
    }
  }
  return characters;
}

std::string Hex(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    char part[8];
    std::snprintf(part, sizeof part, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(unit));
    out += part;
  }
  return out;
}

TEST(WindowsSystem, AnsiCodePageIs932) { EXPECT_EQ(GetACP(), 932u); }

TEST(WindowsSystem, CodePage932HasItsCharacters) {
  // Kanji, kana and the NEC and IBM rows: a broken enumeration would make the
  // comparisons below pass on nothing.
  EXPECT_GT(AllCharacters().size(), 7000u);
}

// Our table against LCMapStringA(0x411, LCMAP_HALFWIDTH). Where Windows gives
// a "?" that LCMapStringW does not, the half-width form does not exist in code
// page 932 and we leave the character alone; the fullwidth reverse
// solidus becomes "\" like the rest of U+FF01..U+FF5E.
TEST(WindowsSystem, ToNarrowMatchesLCMapStringHalfWidth) {
  const CodePage& codePage = SystemCodePage();
  std::string exceptions;
  for (const Cp932Character& character : AllCharacters()) {
    char mapped[16] = {};
    const int size = LCMapStringA(0x411, LCMAP_HALFWIDTH, character.bytes.data(),
                                  static_cast<int>(character.bytes.size()), mapped, sizeof mapped);
    ASSERT_GT(size, 0) << "LCMapStringA failed for " << Hex({character.unit});
    const std::string windowsBytes(mapped, static_cast<size_t>(size));
    const std::u16string source(1, character.unit);
    std::u16string expected = Decode(windowsBytes);
    if (character.unit == u'\uFF3C') {
      expected.assign(1, u'\\');
    } else if (expected.find(u'?') != std::u16string::npos &&
               WideMapped(source).find(u'?') == std::u16string::npos) {
      expected = source;
    }
    if (expected != Decode(windowsBytes)) {
      exceptions.append(" ").append(Hex(source)).append("->").append(Hex(Decode(windowsBytes)));
    }
    EXPECT_EQ(Hex(ToNarrow(source)), Hex(expected)) << "character " << Hex(source);
    // Bytes of a character that stays keep their exact form (NEC and IBM
    // duplicates included); a changed one is written as Windows writes it.
    const std::string expectedBytes =
        expected == source ? character.bytes : codePage.FromUnicode(expected);
    EXPECT_EQ(ToNarrowAnsi(codePage, character.bytes), expectedBytes)
        << "bytes of character " << Hex(source);
  }
  std::printf("Where ToNarrow departs from LCMapStringA:%s\n", exceptions.c_str());
}

TEST(WindowsSystem, AnsiByteLenMatchesWideCharToMultiByte) {
  const CodePage& codePage = SystemCodePage();
  for (const Cp932Character& character : AllCharacters()) {
    const wchar_t unit = static_cast<wchar_t>(character.unit);
    const int windows = WideCharToMultiByte(932, 0, &unit, 1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(AnsiByteLen(codePage, std::u16string(1, character.unit)), windows)
        << "character " << Hex({character.unit});
  }
}

}  // namespace
}  // namespace boxferry
