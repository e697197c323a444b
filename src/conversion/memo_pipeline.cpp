#include "conversion/memo_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "conversion/attempt.h"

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

MemoPipeline::MemoPipeline(FileSystem& fileSystem, const MemoNaming& naming)
    : fileSystem_(fileSystem), naming_(naming) {
  if (!fileSystem.AllowsMemoPipeline()) return;
  outbox_.reserve(kMaxSteps);
  for (Queue* queue : {&toTitle_, &toOpen_, &toWrite_}) queue->steps.reserve(kMaxSteps);
  toName_.reserve(kMaxMemosInFlight);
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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (Queue* queue : {&toTitle_, &toOpen_, &toWrite_}) queue->wake.notify_one();
  namerWake_.notify_one();
  for (std::thread* thread : {&titleThread_, &openThread_, &writeThread_, &nameThread_}) {
    if (thread->joinable()) thread->join();
  }
}

void MemoPipeline::NameMemo(Item& begin) {
  const bool named = Attempt(
      [&] {
        naming_.Paths(begin.number, begin.subjectLine, begin.dateLine, begin.path, begin.fallback);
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

void MemoPipeline::Begin(int32_t number, std::string subjectLine, std::string dateLine) noexcept {
  Item begin(Step::kBegin);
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
    if (!writer_) ++tally_.failed;
    return;
  }
  if (InFlight() >= kMaxMemosInFlight) {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitUntil(lock, kMaxMemosInFlight - kBatch);
  }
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
      ++(Name(created) ? tally_.written : tally_.failed);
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
      ++tally_.failed;
    }
    return;
  }
  current_.size = 0;  // the block stays with the caller for the next memo
  Push(Item(Step::kDiscard));
}

MemoPipeline::Tally MemoPipeline::SoFar() const noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tally_;
}

MemoPipeline::Tally MemoPipeline::Settle() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  if (Threaded()) {
    settling_ = true;
    WaitUntil(lock, 0);
    settling_ = false;
  }
  return tally_;
}

// The steps collected go to the first thread. The lock is held.
void MemoPipeline::HandOver(std::unique_lock<std::mutex>& lock) {
  static_cast<void>(lock);
  Pass(toTitle_, outbox_, 0, outbox_.size(), outboxReady_);
  outbox_.clear();
  outboxReady_ = 0;
}

// steps[from, end), with ready blocks and memo ends among them, go on to
// the queue to, whose thread is woken when they are due. The lock is held.
void MemoPipeline::Pass(Queue& to, std::vector<Item>& steps, size_t from, size_t end,
                        size_t ready) {
  for (size_t i = from; i < end; ++i) to.steps.push_back(std::move(steps[i]));
  to.ready += ready;
  if (to.waiting && Due(to.steps.size(), to.ready)) to.wake.notify_one();
}

// Whether a thread is to take its queue: a batch is there, or someone
// waits for everything. The lock is held.
bool MemoPipeline::Due(size_t queued, size_t ready) const {
  return queued > 0 && (ready >= kBatch || callerWaiting_ || settling_);
}

// Every thread that sleeps with work is set to it, whatever its size. The
// lock is held.
void MemoPipeline::WakeAll() {
  for (Queue* queue : {&toTitle_, &toOpen_, &toWrite_}) {
    if (queue->waiting && !queue->steps.empty()) queue->wake.notify_one();
  }
  if (namerWaiting_ && !toName_.empty()) namerWake_.notify_one();
}

// Waits until at most inFlight memos are in flight. Everything is handed
// over and every thread is set to work on what it holds, whatever its
// size: only they can end the wait. The lock is held.
void MemoPipeline::WaitUntil(std::unique_lock<std::mutex>& lock, size_t inFlight) {
  callerWaiting_ = true;
  callerWaitsFor_ = inFlight;
  HandOver(lock);
  WakeAll();
  Await(lock, callerWake_, [&] { return InFlight() <= inFlight; });
  callerWaiting_ = false;
}

void MemoPipeline::Push(Item item) {
  if (item.step != Step::kBegin) ++outboxReady_;
  outbox_.push_back(std::move(item));
  if (outboxReady_ < kBatch) return;
  std::unique_lock<std::mutex> lock(mutex_);
  HandOver(lock);
}

void MemoPipeline::PushBlock() {
  Item data(Step::kData);
  data.block = std::move(current_);
  Push(std::move(data));
  current_ = Block{};
}

bool MemoPipeline::TakeBlock() {
  if (spareBlocks_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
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
    if (freeBlocks_.empty()) {
      callerWaiting_ = true;
      callerWaitsFor_ = kForABlock;
      HandOver(lock);
      WakeAll();
      Await(lock, callerWake_, [&] { return !freeBlocks_.empty(); });
      callerWaiting_ = false;
    }
    spareBlocks_.swap(freeBlocks_);
  }
  current_ = std::move(spareBlocks_.back());
  spareBlocks_.pop_back();
  current_.size = 0;
  return true;
}

// A thread between two queues: takes the steps in the order they came,
// does work on each memo's begin, and passes every step on, a few memos at
// a time.
void MemoPipeline::RelayLoop(Queue& from, Queue& to, void (MemoPipeline::*work)(Item&)) {
  std::vector<Item> steps;
  steps.reserve(kMaxSteps);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (from.steps.empty()) {
      if (stopping_) return;
      Await(
          lock, from.wake, [&] { return stopping_ || Due(from.steps.size(), from.ready); },
          &from.waiting);
      continue;
    }
    steps.swap(from.steps);
    from.ready = 0;
    lock.unlock();
    size_t passed = 0, memos = 0, ready = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].step == Step::kBegin) {
        (this->*work)(steps[i]);
        ++memos;
      } else {
        ++ready;
      }
      if (memos >= kHandOn || i + 1 == steps.size()) {
        lock.lock();
        Pass(to, steps, passed, i + 1, ready);
        lock.unlock();
        passed = i + 1;
        memos = 0;
        ready = 0;
      }
    }
    steps.clear();
    lock.lock();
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
  // The lock is held.
  const auto handOn = [&] {
    for (Block& block : used) freeBlocks_.push_back(std::move(block));
    used.clear();
    for (Created& whole : created) toName_.push_back(std::move(whole));
    created.clear();
    tally_.failed += static_cast<int32_t>(gone);
    done_.fetch_add(gone, std::memory_order_release);
    gone = 0;
    if (namerWaiting_ && !toName_.empty()) namerWake_.notify_one();
    WakeCaller();
  };
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (toWrite_.steps.empty()) {
      if (stopping_) return;
      Await(
          lock, toWrite_.wake,
          [&] { return stopping_ || Due(toWrite_.steps.size(), toWrite_.ready); },
          &toWrite_.waiting);
      continue;
    }
    steps.swap(toWrite_.steps);
    toWrite_.ready = 0;
    lock.unlock();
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
      if (created.size() + gone >= kHandOn) {
        lock.lock();
        handOn();
        lock.unlock();
      }
    }
    steps.clear();
    lock.lock();
    handOn();
  }
}

// Waits under the lock until ready(). waiting, if given, is set while it
// sleeps, for others to know to wake it.
template <typename Ready>
void MemoPipeline::Await(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         Ready ready, bool* waiting) {
  if (ready()) return;
  if (waiting) *waiting = true;
  wake.wait(lock, ready);
  if (waiting) *waiting = false;
}

// Wakes the caller once what it waits for is there, and not before, as it
// would only go back to sleep. The lock is held.
void MemoPipeline::WakeCaller() {
  if (!callerWaiting_) return;
  const bool ready =
      callerWaitsFor_ == kForABlock ? !freeBlocks_.empty() : InFlight() <= callerWaitsFor_;
  if (ready) callerWake_.notify_one();
}

// Names and closes the memos in the order they were created, counting them
// a few at a time.
void MemoPipeline::NameLoop() {
  std::vector<Created> memos;
  memos.reserve(kMaxMemosInFlight);
  Tally named;
  size_t count = 0;
  // The lock is held.
  const auto countDone = [&] {
    tally_.written += named.written;
    tally_.failed += named.failed;
    done_.fetch_add(count, std::memory_order_release);
    named = Tally{};
    count = 0;
    WakeCaller();
  };
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (toName_.empty()) {
      if (stopping_) return;
      Await(
          lock, namerWake_, [&] { return stopping_ || Due(toName_.size(), toName_.size()); },
          &namerWaiting_);
      continue;
    }
    memos.swap(toName_);
    lock.unlock();
    for (Created& memo : memos) {
      ++(Name(memo) ? named.written : named.failed);
      if (++count >= kHandOn) {
        lock.lock();
        countDone();
        lock.unlock();
      }
    }
    memos.clear();
    lock.lock();
    countDone();
  }
}

}  // namespace boxferry
