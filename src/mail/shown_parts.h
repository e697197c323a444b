// The text lines of the parts a message shows, on their way to the memo: a
// control character becomes a space, a blank line goes between the lines of
// two parts, and the html part of an
// alternative may be held until the structure reader knows whether a plain
// text part replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/memory_budget.h"
#include "mail/stage.h"

namespace boxferry {

class ShownParts final : public Stage {
 public:
  // Held lines take their bytes from budget.
  ShownParts(Stage& next, MemoryBudget& budget) : next_(next), budget_(budget) {}
  ShownParts(const ShownParts&) = delete;
  ShownParts& operator=(const ShownParts&) = delete;
  ~ShownParts() { Reset(); }

  // A new message: no part has been written, nothing is held.
  void Reset();
  // The lines that follow are those of part number part (1, 2, ...).
  void BeginPart(uint64_t part);
  // From here on, lines are held rather than written, until the matching
  // WriteHeld or DropHeld: the html of an alternative, or a multipart/related
  // that holds it. Holds nest, as alternatives do.
  void Hold();
  // A whole text line of the part.
  void Take(std::string_view line, bool lineEnds) override;
  // The part ends; held lines stay held.
  void Finish() override;

  // The lines held since the innermost Hold are kept for the hold around it,
  // or written when there is none / are forgotten.
  void WriteHeld();
  void DropHeld();
  // The held lines grew too large to hold: all of them were written, every
  // hold ended, and lines are written as they come. Until the next Reset.
  bool HeldOverflowed() const { return overflowed_; }

 private:
  struct HeldLine {
    size_t end;  // in held_
    uint64_t part;
  };

  void Write(uint64_t part, std::string_view line);
  void WriteAllHeld();
  void ForgetHeldFrom(size_t lines);
  static size_t Cost(size_t lines, size_t bytes) { return lines * sizeof(HeldLine) + bytes; }

  Stage& next_;
  MemoryBudget& budget_;
  uint64_t part_ = 0;
  uint64_t lastWrittenPart_ = 0;
  bool overflowed_ = false;
  std::vector<size_t> holds_;  // for each open hold, the held lines before it
  std::string held_;
  std::vector<HeldLine> heldLines_;
  std::string spaced_;  // a line whose control characters became spaces
};

}  // namespace boxferry
