#include "cli/terminal_progress.h"

#include <utility>

#include "text/decimal.h"

namespace boxferry {

namespace {

// Bytes in megabytes (10^6 bytes) with one decimal.
std::u16string Megabytes(double bytes) {
  // The cast truncates: 1,960,000 bytes give 19 tenths, shown as 1.9.
  const auto tenths = static_cast<int64_t>(bytes / 100000.0);
  return Decimal(tenths / 10) + u"." + Decimal(tenths % 10);
}

// The columns a line takes on a terminal: East Asian wide characters (kanji,
// kana, full-width forms) take two.
size_t Columns(std::u16string_view line) {
  size_t columns = 0;
  for (const char16_t c : line) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    columns += wide ? 2 : 1;
  }
  return columns;
}

}  // namespace

TerminalProgress::TerminalProgress(bool keepLines, Messages say, Put put, Now now)
    : keepLines_(keepLines), say_(say), put_(std::move(put)), now_(std::move(now)) {}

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
  const std::u16string state =
      progress_.deletingOldMemos
          ? say_(Text::kProgressDeleting,
                 {Decimal(progress_.oldMemosDeleted), Decimal(progress_.oldMemosFound)})
          : say_(Text::kProgressReading,
                 {say_.Count(progress_.memosWritten, Text::kMemoOne, Text::kMemosMany),
                  Megabytes(bytes), Megabytes(seconds > 0 ? bytes / seconds : 0)});
  std::u16string line = say_(Text::kProgressSlot, {Decimal(progress_.slot), state});
  const size_t length = Columns(line);
  // Spaces over what is left of a longer line before it.
  if (length < shownLength_) line.append(shownLength_ - length, u' ');
  put_(u"\r" + line + std::u16string(end));
  shownLength_ = end.empty() ? length : 0;
}

}  // namespace boxferry
