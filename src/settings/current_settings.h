// The current settings: filled at start-up, edited by the settings dialog,
// read by the conversion. One object, passed to whoever needs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace boxferry {

struct CurrentSettings {
  // [0] Becky! home folder, [1] infoCarry Manager home folder. Both are used
  // as path prefixes, so each is expected to end with a backslash.
  std::array<std::u16string, 2> gAppPath{u"", u"\\"};
  // Option flags: -1 on, 0 off; any nonzero value counts as on.
  int16_t gHdDate = -1;
  int16_t gHdTime = -1;
  int16_t gHdAnk = -1;
  int16_t gHdSpc = -1;
  int16_t gDtAnk = -1;
  int16_t gDtSpc = -1;
  int32_t gTitleWidth = 40;
};

}  // namespace boxferry
