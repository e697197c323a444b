// A conversion run on a thread of its own, so that the window that started it
// stays painted: the window reads how far the run has come and may ask it to
// stop; the run tells it when it has ended.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "conversion/conversion.h"
#include "host/current_settings.h"
#include "store/file_system.h"
#include "text/codepage.h"

namespace boxferry {

class BackgroundRun final : private RunWatcher {
 public:
  // Starts the run at once on a copy of settings (on the calling thread when
  // no thread can be had). ended is called on the run's thread once the
  // completion message's text is ready; it must not throw.
  // unlocked: why the run goes on without the lock of the runs, if it does.
  BackgroundRun(const CurrentSettings& settings, const CodePage& codePage, FileSystem& fileSystem,
                std::function<void()> ended, LockFailure unlocked = {});
  // Waits for the run's end.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // How far the slot being converted has come; slot 0 before the first slot
  // with a mailbox.
  SlotProgress Latest() const;
  // The run stops after the memo in progress.
  void Stop() { stop_ = true; }
  // Waits for the run's end; the completion message's text.
  std::u16string Finish();

 private:
  void Run() noexcept;
  void Progress(const SlotProgress& progress) override;
  bool StopRequested() override { return stop_; }

  const CurrentSettings settings_;
  const CodePage& codePage_;
  FileSystem& fileSystem_;
  const std::function<void()> ended_;
  const LockFailure unlocked_;
  mutable std::mutex mutex_;
  SlotProgress latest_;
  std::atomic<bool> stop_ = false;
  std::u16string message_;  // written by the run before ended_, read after the join
  std::thread thread_;
};

}  // namespace boxferry
