// The progress of a run as boxferry-convert shows it on a terminal: one line
// per slot with a mailbox, written over in place as the slot goes (its old
// memos deleted, then its memos written).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "conversion/conversion.h"

namespace boxferry {

class TerminalProgress final : public RunWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  using Put = std::function<void(std::u16string_view text)>;
  using Now = std::function<Clock::time_point()>;

  // put writes text to the terminal as it is, line ends included. keepLines:
  // a slot's line stays when the slot ends, with its final figures; else it
  // is cleared, for the line that standard output prints on the same
  // terminal.
  TerminalProgress(bool keepLines, Messages say, Put put, Now now = Clock::now);

  void Progress(const SlotProgress& progress) override;
  bool StopRequested() override { return false; }
  // The slot of the last Progress has ended.
  void EndSlot();

 private:
  // The line is drawn this often at most while a slot goes.
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

  void Draw(std::u16string_view end);

  const bool keepLines_;
  const Messages say_;
  const Put put_;
  const Now now_;
  SlotProgress progress_;
  bool inSlot_ = false;
  Clock::time_point slotStart_;
  Clock::time_point drawn_;
  size_t shownLength_ = 0;  // of the line on the terminal; 0: none
};

}  // namespace boxferry
