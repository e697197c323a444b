// A profile held in memory, for tests of the code that reads and writes the
// settings file.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/profile.h"

namespace boxferry::testing {

// Keys as a profile file holds them; each write is recorded in order.
class FakeProfile final : public Profile {
 public:
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> keys;
  std::vector<std::u16string> writes;  // "SECTION/KEY=value", in order
  std::u16string IniReadString(std::u16string_view section,
                               std::u16string_view key) const override {
    const auto found = keys.find({std::u16string(section), std::u16string(key)});
    return found == keys.end() ? u"" : found->second;
  }
  bool refusing = false;  // every write fails, and changes nothing
  bool IniWriteString(std::u16string_view section, std::u16string_view key,
                      std::u16string_view value) override {
    if (refusing) return false;
    writes.push_back(std::u16string(section) + u"/" + std::u16string(key) + u"=" +
                     std::u16string(value));
    keys[{std::u16string(section), std::u16string(key)}] = value;
    return true;
  }
};

}  // namespace boxferry::testing
