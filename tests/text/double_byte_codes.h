#pragma once

#include <string>
#include <vector>

#include "text/codepage.h"

namespace boxferry {

// Every double-byte code of code page 932, assigned or not, as its two bytes.
inline std::vector<std::string> AllDoubleByteCodes() {
  std::vector<std::string> codes;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte932(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsTrailByte932(static_cast<unsigned char>(trail))) continue;
      codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  return codes;
}

// The code as hexadecimal digits, for failure messages.
inline std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char b : bytes) {
    hex.push_back(kDigits[static_cast<unsigned char>(b) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(b) & 0xF]);
  }
  return hex;
}

}  // namespace boxferry
