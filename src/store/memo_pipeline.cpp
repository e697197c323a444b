#include "store/memo_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "store/attempt.h"

namespace boxferry {

namespace {

// A block is the file system's write of a memo's text (most memos take one).
constexpr size_t kBlockSize = 16 * 1024;
// Memos begun and not yet named or gone, each an open file at most: the
// caller waits while there are as many, until kBatch of them are done.
constexpr size_t kMaxMemosInFlight = 64;
// Blocks of text on their way: 1.5 MiB at most, and room for a block for
// every memo in flight.
constexpr size_t kMaxBlocks = 96;
// Steps go to a thread this many (blocks and memo ends) at a time, and a
// thread that ran out of work sleeps until as many are ready for it, so that
// no thread is woken for every memo. The caller's waits and a settle hand
// over and wake at once.
constexpr size_t kBatch = 8;
// The memos a thread finishes before it hands them on.
constexpr size_t kHandOn = 4;
// Every memo in flight has its begin and its end queued at most, and each
// block one step: the queues never outgrow what is reserved.
constexpr size_t kMaxSteps = 2 * kMaxMemosInFlight + kMaxBlocks + 2;

}  // namespace

MemoPipeline::MemoPipeline(FileSystem& fileSystem) : fileSystem_(fileSystem) {
  if (!fileSystem.AllowsMemoPipeline()) return;
  outbox_.reserve(kMaxSteps);
  for (Queue* queue : {&toTitle_, &toOpen_, &toWrite_}) queue->steps.reserve(kMaxSteps);
  toName_.steps.reserve(kMaxMemosInFlight);
  freeBlocks_.reserve(kMaxBlocks);
  spareBlocks_.reserve(kMaxBlocks);
  try {
    titleThread_ = std::thread([this] { RelayLoop(toTitle_, toOpen_, &MemoPipeline::NameMemo); });
    openThread_ = std::thread([this] { RelayLoop(toOpen_, toWrite_, &MemoPipeline::CreateMemo); });
    writeThread_ = std::thread([this] { WriteLoop(); });
    nameThread_ = std::thread([this] { NameLoop(); });
  } catch (...) {
    // No threads to be had: every step is taken at once.
    Stop();
  }
}

MemoPipeline::~MemoPipeline() {
  Discard();
  Settle();
  Stop();
}

void MemoPipeline::Stop() {
  stopping_ = true;
  const auto wake = [](auto& channel) {
    const std::lock_guard<std::mutex> lock(channel.mutex);
    channel.wake.notify_one();
  };
  wake(toTitle_);
  wake(toOpen_);
  wake(toWrite_);
  wake(toName_);
  for (std::thread* thread : {&titleThread_, &openThread_, &writeThread_, &nameThread_}) {
    if (thread->joinable()) thread->join();
  }
}

void MemoPipeline::NameMemo(Item& begin) {
  const bool named = Attempt(
      [&] {
        begin.naming->Paths(begin.number, begin.subjectLine, begin.dateLine, begin.path,
                            begin.fallback);
        return true;
      },
      false);
  if (!named) begin.path.clear();
}

void MemoPipeline::CreateMemo(Item& begin) {
  if (begin.path.empty()) return;
  begin.writer = Attempt([&] { return fileSystem_.CreateForWritingOr(begin.path, begin.fallback); },
                         std::unique_ptr<ByteWriter>{});
}

bool MemoPipeline::WriteTo(ByteWriter& writer, std::string_view bytes) {
  return Attempt([&] { return writer.Write(bytes); }, false);
}

bool MemoPipeline::Name(Created& created) {
  const bool named = created.complete && Attempt([&] { return created.writer->Close(); }, false);
  created.writer.reset();
  return named;
}

void MemoPipeline::Begin(const MemoNaming& naming, int32_t number, std::string subjectLine,
                         std::string dateLine) noexcept {
  Item begin(Step::kBegin);
  begin.naming = &naming;
  begin.number = number;
  begin.subjectLine = std::move(subjectLine);
  begin.dateLine = std::move(dateLine);
  open_ = true;
  broken_ = false;
  if (!Threaded()) {
    NameMemo(begin);
    CreateMemo(begin);
    writer_ = std::move(begin.writer);
    complete_ = true;
    if (!writer_) ++failed_;
    return;
  }
  if (InFlight() >= kMaxMemosInFlight) WaitFor(kMaxMemosInFlight - kBatch);
  ++begun_;
  Push(std::move(begin));
}

void MemoPipeline::Write(std::string_view bytes) noexcept {
  if (!open_) return;
  if (!Threaded()) {
    if (writer_ && complete_ && !WriteTo(*writer_, bytes)) complete_ = false;
    return;
  }
  while (!bytes.empty() && !broken_) {
    if (!current_.bytes && !TakeBlock()) {
      broken_ = true;
      break;
    }
    const size_t part = std::min(bytes.size(), kBlockSize - current_.size);
    std::memcpy(current_.bytes.get() + current_.size, bytes.data(), part);
    current_.size += part;
    bytes.remove_prefix(part);
    if (current_.size == kBlockSize) PushBlock();
  }
}

void MemoPipeline::End() noexcept {
  if (!open_) return;
  if (broken_) {
    Discard();
    return;
  }
  open_ = false;
  if (!Threaded()) {
    if (writer_) {
      Created created{std::move(writer_), complete_};
      ++(Name(created) ? written_ : failed_);
    }
    return;
  }
  if (current_.size > 0) PushBlock();
  Push(Item(Step::kEnd));
}

void MemoPipeline::Discard() noexcept {
  if (!open_) return;
  open_ = false;
  if (!Threaded()) {
    // A memo not created is counted already.
    if (writer_) {
      writer_.reset();
      ++failed_;
    }
    return;
  }
  current_.size = 0;  // the block stays with the caller for the next memo
  Push(Item(Step::kDiscard));
}

MemoPipeline::Tally MemoPipeline::SoFar() const noexcept {
  return Tally{written_.load(), failed_.load()};
}

MemoPipeline::Tally MemoPipeline::Settle() noexcept {
  if (Threaded()) WaitFor(0);
  return SoFar();
}

// The steps collected go to the first thread.
void MemoPipeline::HandOver() {
  Pass(toTitle_, outbox_, 0, outbox_.size(), outboxReady_);
  outbox_.clear();
  outboxReady_ = 0;
}

// steps[from, end), with ready blocks and memo ends among them, go on to
// the channel to, whose thread is woken when they are due.
template <typename T>
void MemoPipeline::Pass(Channel<T>& to, std::vector<T>& steps, size_t from, size_t end,
                        size_t ready) {
  const std::lock_guard<std::mutex> lock(to.mutex);
  for (size_t i = from; i < end; ++i) to.steps.push_back(std::move(steps[i]));
  to.ready += ready;
  if (to.waiting && Due(to.steps.size(), to.ready)) to.wake.notify_one();
}

// Waits for steps in from, and takes them all; false once the pipeline
// stops with none left.
template <typename T>
bool MemoPipeline::TakeAll(Channel<T>& from, std::vector<T>& into) {
  std::unique_lock<std::mutex> lock(from.mutex);
  if (from.steps.empty()) {
    from.waiting = true;
    from.wake.wait(lock, [&] { return stopping_ || Due(from.steps.size(), from.ready); });
    from.waiting = false;
    if (from.steps.empty()) return false;
  }
  into.swap(from.steps);
  from.ready = 0;
  return true;
}

// Whether a thread is to take its channel: a batch is there, or the caller
// waits for everything. The channel's lock is held.
bool MemoPipeline::Due(size_t queued, size_t ready) const {
  return queued > 0 && (ready >= kBatch || hurry_);
}

// Every thread that sleeps with work is set to it, whatever its size.
void MemoPipeline::WakeAll() {
  const auto wake = [](auto& channel) {
    const std::lock_guard<std::mutex> lock(channel.mutex);
    if (channel.waiting && !channel.steps.empty()) channel.wake.notify_one();
  };
  wake(toTitle_);
  wake(toOpen_);
  wake(toWrite_);
  wake(toName_);
}

// Waits until at most what memos are in flight, or, with kForABlock, until
// a block is free. Everything is handed over and every thread is set to
// work on what it holds, whatever its size: only they can end the wait.
void MemoPipeline::WaitFor(size_t what) {
  hurry_ = true;
  HandOver();
  WakeAll();
  {
    std::unique_lock<std::mutex> lock(callerMutex_);
    callerWaiting_ = true;
    callerWaitsFor_ = what;
    callerWake_.wait(lock, [&] { return CallerReady(); });
    callerWaiting_ = false;
  }
  hurry_ = false;
}

// Whether what the caller waits for is there. callerMutex_ is held.
bool MemoPipeline::CallerReady() {
  if (callerWaitsFor_ != kForABlock) return InFlight() <= callerWaitsFor_;
  const std::lock_guard<std::mutex> lock(blockMutex_);
  return !freeBlocks_.empty();
}

// Wakes the caller once what it waits for is there, and not before, as it
// would only go back to sleep.
void MemoPipeline::WakeCaller() {
  const std::lock_guard<std::mutex> lock(callerMutex_);
  if (callerWaiting_ && CallerReady()) callerWake_.notify_one();
}

void MemoPipeline::Push(Item item) {
  if (item.step != Step::kBegin) ++outboxReady_;
  outbox_.push_back(std::move(item));
  if (outboxReady_ >= kBatch) HandOver();
}

void MemoPipeline::PushBlock() {
  Item data(Step::kData);
  data.block = std::move(current_);
  Push(std::move(data));
  current_ = Block{};
}

bool MemoPipeline::TakeBlock() {
  if (spareBlocks_.empty()) {
    bool none = false;
    {
      const std::lock_guard<std::mutex> lock(blockMutex_);
      if (freeBlocks_.empty() && blocks_ < kMaxBlocks) {
        try {
          current_.bytes.reset(new char[kBlockSize]);
        } catch (const std::bad_alloc&) {
          return false;
        }
        ++blocks_;
        current_.size = 0;
        return true;
      }
      none = freeBlocks_.empty();
    }
    if (none) WaitFor(kForABlock);
    const std::lock_guard<std::mutex> lock(blockMutex_);
    spareBlocks_.swap(freeBlocks_);
  }
  current_ = std::move(spareBlocks_.back());
  spareBlocks_.pop_back();
  current_.size = 0;
  return true;
}

// A thread between two channels: takes the steps in the order they came,
// does work on each memo's begin, and passes every step on, a few memos at
// a time.
void MemoPipeline::RelayLoop(Queue& from, Queue& to, void (MemoPipeline::*work)(Item&)) {
  std::vector<Item> steps;
  steps.reserve(kMaxSteps);
  while (TakeAll(from, steps)) {
    size_t passed = 0, memos = 0, ready = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].step == Step::kBegin) {
        (this->*work)(steps[i]);
        ++memos;
      } else {
        ++ready;
      }
      if (memos >= kHandOn || i + 1 == steps.size()) {
        Pass(to, steps, passed, i + 1, ready);
        passed = i + 1;
        memos = 0;
        ready = 0;
      }
    }
    steps.clear();
  }
}

// Writes the memos' text in the order it came. A memo's writer stays here
// until its end; the memos ended go to the namer a few at a time, so that it
// works while this thread goes on.
void MemoPipeline::WriteLoop() {
  std::vector<Item> steps;
  std::vector<Block> used;
  std::vector<Created> created;
  steps.reserve(kMaxSteps);
  used.reserve(kMaxBlocks);
  created.reserve(kMaxMemosInFlight);
  Created memo;
  size_t gone = 0;  // memos ended or discarded without a file
  const auto handOn = [&] {
    if (!used.empty()) {
      const std::lock_guard<std::mutex> lock(blockMutex_);
      for (Block& block : used) freeBlocks_.push_back(std::move(block));
    }
    used.clear();
    if (!created.empty()) Pass(toName_, created, 0, created.size(), created.size());
    created.clear();
    failed_ += static_cast<int32_t>(gone);
    done_ += gone;
    gone = 0;
    WakeCaller();
  };
  while (TakeAll(toWrite_, steps)) {
    for (Item& step : steps) {
      switch (step.step) {
        case Step::kBegin:
          memo.writer = std::move(step.writer);
          memo.complete = memo.writer != nullptr;
          break;
        case Step::kData:
          if (memo.complete) {
            const std::string_view bytes(step.block.bytes.get(), step.block.size);
            memo.complete = Attempt([&] { return memo.writer->WriteNow(bytes); }, false);
          }
          used.push_back(std::move(step.block));
          break;
        case Step::kEnd:
          if (memo.writer) {
            created.push_back(std::move(memo));
          } else {
            ++gone;  // not created
          }
          memo = Created{};
          break;
        case Step::kDiscard:
          memo = Created{};  // the writer goes, and the memo with it
          ++gone;
          break;
      }
      if (created.size() + gone >= kHandOn) handOn();
    }
    steps.clear();
    handOn();
  }
}

// Names and closes the memos in the order they were created, counting them
// a few at a time.
void MemoPipeline::NameLoop() {
  std::vector<Created> memos;
  memos.reserve(kMaxMemosInFlight);
  Tally named;
  size_t count = 0;
  const auto countDone = [&] {
    written_ += named.written;
    failed_ += named.failed;
    done_ += count;
    named = Tally{};
    count = 0;
    WakeCaller();
  };
  while (TakeAll(toName_, memos)) {
    for (Created& memo : memos) {
      ++(Name(memo) ? named.written : named.failed);
      if (++count >= kHandOn) countDone();
    }
    memos.clear();
    countDone();
  }
}

}  // namespace boxferry
