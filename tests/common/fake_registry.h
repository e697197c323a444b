// A registry held in memory, for tests of the code that reads the folders of
// Becky! and infoCarry Manager from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "settings/registry.h"

namespace boxferry::testing {

inline const std::u16string kBeckyKey = u"Software\\RimArts\\Rebecca\\Settings";
inline const std::u16string kInfoCarryKey =
    u"Software\\Sony Corporation\\infoCarry\\infoCarry Manager";

class FakeRegistry final : public Registry {
 public:
  // (root, key, value name) -> data
  std::map<std::tuple<uint32_t, std::u16string, std::u16string>, std::u16string> values;

  // The two values the program reads, below HKEY_CURRENT_USER.
  void SetHomeDir(std::u16string data) {
    values[{kHkeyCurrentUser, kBeckyKey, u"HomeDir"}] = std::move(data);
  }
  void SetHomePath(std::u16string data) {
    values[{kHkeyCurrentUser, kInfoCarryKey, u"HomePath"}] = std::move(data);
  }

  std::u16string RegReadString(uint32_t root, std::u16string_view subKey,
                               std::u16string_view valueName) const override {
    const auto found = values.find({root, std::u16string(subKey), std::u16string(valueName)});
    return found == values.end() ? u"" : found->second;
  }
};

}  // namespace boxferry::testing
