// The text lines of the parts a message shows, on their way to the memo: a
// blank line goes between the lines of two parts, and the html part of an
// alternative may be held until the structure reader knows whether a plain
// text part replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/stage.h"

namespace boxferry {

class ShownParts final : public Stage {
 public:
  explicit ShownParts(Stage& next) : next_(next) {}

  // A new message: no part has been written.
  void Reset();
  // The lines that follow are those of part number part (1, 2, ...); with
  // hold, they are held rather than written.
  void BeginPart(uint64_t part, bool hold);
  // A whole text line of the part.
  void Take(std::string_view line, bool lineEnds) override;
  // The part ends; held lines stay held.
  void Finish() override;

  // The held lines are written / forgotten.
  void WriteHeld();
  void DropHeld();
  // The part being held grew too large to hold: it was written after all,
  // and the rest of it is written as it comes. Until the next BeginPart.
  bool HeldOverflowed() const { return overflowed_; }

 private:
  void Write(uint64_t part, std::string_view line);

  Stage& next_;
  uint64_t part_ = 0;
  uint64_t lastWrittenPart_ = 0;
  bool holding_ = false;
  bool overflowed_ = false;
  uint64_t heldPart_ = 0;
  std::string held_;
  std::vector<size_t> heldLineEnds_;
};

}  // namespace boxferry
