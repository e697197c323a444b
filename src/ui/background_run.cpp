#include "ui/background_run.h"

#include <utility>

namespace boxferry {

BackgroundRun::BackgroundRun(const CurrentSettings& settings, const CodePage& codePage,
                             FileSystem& fileSystem, std::function<void()> ended,
                             LockFailure unlocked)
    : settings_(settings),
      codePage_(codePage),
      fileSystem_(fileSystem),
      ended_(std::move(ended)),
      unlocked_(unlocked) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    // No thread (out of resources): the run goes here, as a run without a
    // window to keep painted would.
    Run();
  }
}

BackgroundRun::~BackgroundRun() {
  if (thread_.joinable()) thread_.join();
}

SlotProgress BackgroundRun::Latest() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

std::u16string BackgroundRun::Finish() {
  if (thread_.joinable()) thread_.join();
  return message_.empty() ? std::u16string(kCompletionText) : message_;
}

void BackgroundRun::Run() noexcept {
  try {
    const ConversionContext context{settings_, codePage_, fileSystem_, this, unlocked_};
    RunConversion(context,
                  [this](std::u16string_view text, std::u16string_view) { message_.assign(text); });
  } catch (...) {
    // Out of memory for the message's text: the completion text stands in.
  }
  if (ended_) ended_();
}

void BackgroundRun::Progress(const SlotProgress& progress) {
  const std::lock_guard lock(mutex_);
  latest_ = progress;
}

}  // namespace boxferry
