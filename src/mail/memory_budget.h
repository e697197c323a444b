// What reading one message as MIME mail may hold at once beyond the fixed
// buffers of its stages: the header fields kept, the boundaries of the open
// multiparts, a preamble, the held lines of an alternative, the list of
// attachments. Each of them has a bound of its own, and all of them take
// their bytes from one budget as well, so that every one at its bound at
// once still fits. A holder that finds no room does without: a field is cut,
// a multipart is counted as an attachment, a preamble shows as text, held
// lines are written, an attachment is counted rather than listed.
#pragma once

#include <algorithm>
#include <cstddef>

namespace boxferry {

class MemoryBudget {
 public:
  // Enough for what real mail holds many times over, and with the
  // conversions the held bytes go through, well inside 32 MiB.
  static constexpr size_t kBytes = 8 * 1024 * 1024;

  explicit MemoryBudget(size_t bytes = kBytes) : room_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  size_t Room() const { return room_; }
  // True, with the bytes taken, when they fit.
  bool Take(size_t bytes) {
    if (bytes > room_) return false;
    room_ -= bytes;
    return true;
  }
  // Up to want bytes, as many as fit: how many were taken.
  size_t TakeUpTo(size_t want) {
    const size_t taken = std::min(want, room_);
    room_ -= taken;
    return taken;
  }
  void Give(size_t bytes) { room_ += bytes; }

 private:
  size_t room_;
};

}  // namespace boxferry
