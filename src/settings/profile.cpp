/*
 * Handles several keys through the virtual single-key calls, in the order given.
 */
#include "settings/profile.h"

namespace boxferry {

void Profile::IniReadStrings(std::span<ProfileKey> keys) const {
  for (ProfileKey& key : keys) key.value = IniReadString(key.section, key.key);
}

bool Profile::IniWriteStrings(std::span<const ProfileKey> keys) {
  for (const ProfileKey& key : keys) {
    // Keys written before the failing one stay written.
    if (!IniWriteString(key.section, key.key, key.value)) return false;
  }
  return true;
}

}  // namespace boxferry
