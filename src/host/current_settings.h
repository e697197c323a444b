// The current settings: filled at start-up from the registry and the settings
// file, read by the conversion. One object, passed to whoever needs it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace boxferry {

// The editing options, each -1 on or 0 off; any nonzero value counts as on.
// The settings dialog shows them as its check boxes.
struct ConvertOptions {
  // The memo title: date (mm.dd), time (hhmm), full-width to half-width,
  // every space removed.
  int16_t hdDate = -1;
  int16_t hdTime = -1;
  int16_t hdAnk = -1;
  int16_t hdSpc = -1;
  // The memo body: full-width to half-width, leading spaces removed.
  int16_t dtAnk = -1;
  int16_t dtSpc = -1;
  // Received mail read as MIME: encoded subjects, charsets, transfer
  // encodings and multipart bodies decoded. Off unless the settings say so.
  int16_t decode = 0;
};

struct CurrentSettings {
  // [0] Becky! home folder, [1] infoCarry Manager home folder. Both are used
  // as path prefixes, so each is expected to end with a backslash.
  std::array<std::u16string, 2> appPath{u"", u"\\"};
  ConvertOptions options;
  // The memo title's width in code page 932 bytes.
  int32_t titleWidth = 40;
};

}  // namespace boxferry
