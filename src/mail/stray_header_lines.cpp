/*
 * Charges each held piece to the budget as its bytes plus sizeof(Piece), summed in taken_, so that
 * Drop and Replay give back exactly what Hold took.
 */
#include "mail/stray_header_lines.h"

#include <utility>

#include "text/ascii.h"

namespace boxferry {

bool StrayHeaderLines::Continues(const LinePiece& piece) {
  return !piece.first || (!piece.bytes.empty() && IsSpaceOrTab(piece.bytes[0]));
}

bool StrayHeaderLines::Hold(const LinePiece& piece) {
  const size_t cost = sizeof(Piece) + piece.bytes.size();
  if (!budget_.Take(cost)) return false;
  taken_ += cost;
  pieces_.push_back({std::string(piece.bytes), piece.first, piece.last});
  return true;
}

void StrayHeaderLines::Drop() {
  budget_.Give(std::exchange(taken_, 0));
  pieces_.clear();
}

void StrayHeaderLines::Replay(const std::function<void(const LinePiece&)>& take) {
  // Both members are emptied first because take may call Hold, and those new pieces must outlast
  // this replay.
  const std::deque<Piece> pieces = std::exchange(pieces_, {});
  const size_t taken = std::exchange(taken_, 0);
  for (const Piece& piece : pieces) take({piece.bytes, piece.first, piece.last});
  budget_.Give(taken);
}

}  // namespace boxferry
