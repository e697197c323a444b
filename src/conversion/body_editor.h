// The body options applied to a message's text lines, the stage before the
// memo file: full-width to half-width (dtAnk), leading spaces removed
// (dtSpc), trailing spaces removed always, and a run of blank lines written
// as one. Bytes that no option edits are kept exactly. A line may come in
// pieces of any length: runs of spaces are held as counts until the line
// shows whether more follows, so no part of a line is held, however long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/current_settings.h"
#include "mail/stage.h"
#include "text/codepage.h"
#include "text/narrow.h"

namespace boxferry {

class BodyEditor final : public Stage {
 public:
  // Throws std::bad_alloc (the narrowing table and buffer); editing never
  // throws.
  BodyEditor(const ConvertOptions& options, const CodePage& codePage, Stage& next);

  // Text of a line (code page 932 bytes); lineEnds: the line ends.
  void Take(std::string_view bytes, bool lineEnds) override;
  // The message ends: the next one starts without a blank line before it.
  void Finish() override;

 private:
  // Narrowing goes this much at a time, into a buffer that never grows.
  static constexpr size_t kSlice = 16 * 1024;

  bool Line(std::string_view bytes);
  void Append(std::string_view bytes);
  bool EndLine();
  void Narrow(std::string_view bytes);
  void Edited(std::string_view bytes);

  Stage& next_;
  const bool narrow_;
  const bool trimLeft_;
  std::optional<AnsiNarrower> narrower_;
  std::string narrowed_;
  bool text_ = false;     // a byte other than a space has come
  uint64_t spaces_ = 0;   // read since the last other byte
  bool started_ = false;  // edited text other than spaces has come
  uint64_t editedSpaces_ = 0;
  bool previousBlank_ = false;
};

}  // namespace boxferry
