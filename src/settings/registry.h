// Read-only access to string values of the registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

inline constexpr uint32_t kHkeyCurrentUser = 0x80000001u;

class Registry {
 public:
  virtual ~Registry() = default;
  // The value's data as RegQueryValueExA gives it through a 1024-byte buffer,
  // decoded and cut at the first NUL; "" on any failure.
  virtual std::u16string RegReadString(uint32_t root, std::u16string_view subKey,
                                       std::u16string_view valueName) const = 0;
};

// The Windows registry; on POSIX the Wine prefix's user.reg ($WINEPREFIX or
// ~/.wine), which holds HKEY_CURRENT_USER only: other roots read as "".
std::unique_ptr<Registry> MakeSystemRegistry(const CodePage& codePage);

}  // namespace boxferry
