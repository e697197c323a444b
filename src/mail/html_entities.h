// The named character references of HTML, as the WHATWG list has them.
#pragma once

#include <string_view>

namespace boxferry {

struct NamedCharacter {
  std::string_view name;     // without "&" and ";"
  std::u16string_view text;  // one or two characters
  bool withoutSemicolon;     // also read without its ";" (the legacy names)
};

// The reference "&name;", or nullptr when HTML has none of that name
// (letter case counts).
const NamedCharacter* FindNamedCharacter(std::string_view name);

}  // namespace boxferry
