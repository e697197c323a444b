// A line inside a header that is neither a field nor a continuation (a broken
// relay's "quite Delivered-To: x", a line "__", an unindented parameter, a
// field name with 8-bit bytes) is held, with the continuation lines under it,
// until the next line shows what it was: a field after them passes them over,
// as the mail readers that end a header only at its empty line read it;
// anything else ends the header before the stray line, which then begins the
// body. The held lines take their bytes from the message's memory budget; a
// line that finds no room there ends the header as if no field followed.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "mail/line_reader.h"
#include "mail/memory_budget.h"

namespace boxferry {

class StrayHeaderLines {
 public:
  explicit StrayHeaderLines(MemoryBudget& budget) : budget_(budget) {}
  StrayHeaderLines(const StrayHeaderLines&) = delete;
  StrayHeaderLines& operator=(const StrayHeaderLines&) = delete;
  ~StrayHeaderLines() { Drop(); }

  bool Holding() const { return !pieces_.empty(); }
  // Whether a piece that comes while lines are held goes on with them: a
  // later piece of the line held last, or a continuation line (one that
  // starts with white space).
  static bool Continues(const LinePiece& piece);
  // Holds a piece of the stray line or of a line under it. False when the
  // budget has no room for it: it is not held, what was held before stays.
  bool Hold(const LinePiece& piece);
  // The held lines are let go: passed over.
  void Drop();
  // The held lines to take, piece by piece as they came; then they are let
  // go. take may hold new lines.
  void Replay(const std::function<void(const LinePiece&)>& take);

 private:
  // A held piece, in a block of its own: no held line is ever copied to
  // grow, so what is held stays what the budget gave.
  struct Piece {
    std::string bytes;
    bool first = false;
    bool last = false;
  };

  MemoryBudget& budget_;
  std::deque<Piece> pieces_;
  size_t taken_ = 0;  // from budget_
};

}  // namespace boxferry
