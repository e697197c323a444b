#include "cli/terminal_progress.h"

#include <utility>

#include "text/decimal.h"

namespace boxferry {

namespace {

// Bytes in megabytes (10^6 bytes) with one decimal.
std::u16string Megabytes(double bytes) {
  const auto tenths = static_cast<int64_t>(bytes / 100000.0);
  return Decimal(tenths / 10) + u"." + Decimal(tenths % 10);
}

}  // namespace

std::u16string Count(int64_t count, std::u16string_view one, std::u16string_view many) {
  return Decimal(count) + u" " + std::u16string(count == 1 ? one : many);
}

TerminalProgress::TerminalProgress(bool keepLines, Put put, Now now)
    : keepLines_(keepLines), put_(std::move(put)), now_(std::move(now)) {}

void TerminalProgress::Progress(const SlotProgress& progress) {
  try {
    const Clock::time_point now = now_();
    if (!inSlot_ || progress.slot != progress_.slot) {
      inSlot_ = true;
      slotStart_ = drawn_ = now;
    } else if (progress_.deletingOldMemos && !progress.deletingOldMemos) {
      // The reading rate counts from the reading's start.
      slotStart_ = now;
    }
    progress_ = progress;
    if (now - drawn_ < kInterval) return;
    drawn_ = now;
    Draw(u"");
  } catch (...) {
    // Out of memory: the line waits for the next call.
  }
}

void TerminalProgress::EndSlot() {
  if (!inSlot_) return;
  inSlot_ = false;
  try {
    if (keepLines_) {
      drawn_ = now_();
      Draw(u"\n");
    } else if (shownLength_ > 0) {
      put_(u"\r" + std::u16string(shownLength_, u' ') + u"\r");
    }
  } catch (...) {
  }
  shownLength_ = 0;
}

void TerminalProgress::Draw(std::u16string_view end) {
  const double seconds = std::chrono::duration<double>(drawn_ - slotStart_).count();
  const auto bytes = static_cast<double>(progress_.bytesRead);
  std::u16string line = u"slot " + Decimal(progress_.slot) + u": ";
  if (progress_.deletingOldMemos) {
    line += u"deleting old memos, " + Decimal(progress_.oldMemosDeleted) + u" of " +
            Decimal(progress_.oldMemosFound) + u" deleted";
  } else {
    line += Count(progress_.memosWritten, u"memo", u"memos") + u", " + Megabytes(bytes) +
            u" MB read, " + Megabytes(seconds > 0 ? bytes / seconds : 0) + u" MB/s";
  }
  const size_t length = line.size();
  // Spaces over what is left of a longer line before it.
  if (length < shownLength_) line.append(shownLength_ - length, u' ');
  put_(u"\r" + line + std::u16string(end));
  shownLength_ = end.empty() ? length : 0;
}

}  // namespace boxferry
