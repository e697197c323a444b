#include "store/memo_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "store/attempt.h"

namespace boxferry {

namespace {

// A block is the file system's write of a memo's text (most memos take one).
constexpr size_t kBlockSize = 16 * 1024;
// Blocks of text on their way: 1.5 MiB at most, and room for a block for
// every memo in flight. They are made as needed and kept for the run.
constexpr size_t kMaxBlocks = 96;
static_assert(kBlockSize * kMaxBlocks == MemoPipeline::kMaxTextBytes);
// Memos ended are handed to the threads this many at a time, so that a
// thread is not woken for every memo; the caller's waits and a settle hand
// over at once.
constexpr size_t kBatch = 8;
// A memo is handed over before its end once it holds this many blocks (256
// KiB), so that its thread writes it while the caller reads on; its thread
// is then woken for each block.
constexpr size_t kStreamBlocks = 16;
// The threads started at most; past three processors one stays the
// caller's. 100 MiB, all options on, in RAM and on disk: on three
// processors two threads took 0.39 and 0.87 s, three 0.39 and 0.64 s; on
// four, three 0.28 and 0.63 s, four 0.33 and 0.65 s; on eight, five 0.25
// and 0.48 s, four 0.26 s and seven 0.27 s in RAM.
constexpr unsigned kMaxThreads = 5;

unsigned ThreadsFor(unsigned processors) {
  return processors <= 3 ? processors : std::min(processors - 1, kMaxThreads);
}

// Threads giving their memos names at once, at most: names given in one
// folder wait for one another in the file system, which spends the
// processors on the wait. On four processors, 100 MiB, all options on, on
// disk and in RAM: two at most took 0.64 and 0.31 s, three (no bound) 0.68
// and 0.31 s, the memos named one after another 0.63 and 0.34 s; on eight,
// two took 0.51 and 0.26 s, five (no bound) 0.52 and 0.25 s.
constexpr int kNamingAtOnce = 2;

// A thread whose memos wait for their turn looks this long before it sleeps:
// the memos before them are being written, and come in a few microseconds
// as a rule.
constexpr std::chrono::microseconds kTurnSpin{5};

struct Block {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// Threads waiting for something that others make true without a lock: a
// waiter counts itself before it looks under the lock, and the one that
// makes it true looks at the count after, so that only then does it take
// the lock to wake them.
struct Waiting {
  template <typename Ready>
  void Await(std::mutex& mutex, Ready ready) {
    if (ready()) return;
    waiters.fetch_add(1);
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, ready);
    }
    waiters.fetch_sub(1);
  }
  void WakeAll(std::mutex& mutex) {
    if (waiters.load() == 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    wake.notify_all();
  }
  void WakeOne(std::mutex& mutex) {
    if (waiters.load() == 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    wake.notify_one();
  }

  std::atomic<int> waiters{0};
  std::condition_variable wake;
};

}  // namespace

class MemoPipeline::Impl {
 public:
  Impl(FileSystem& fileSystem, unsigned threads);
  ~Impl();

  void Begin(const MemoNaming& naming, int32_t number, std::string_view subjectLine,
             std::string_view dateLine) noexcept;
  void Write(std::string_view bytes) noexcept;
  void End() noexcept { Close(/*ended=*/true); }
  void Discard() noexcept { Close(/*ended=*/false); }
  bool IsOpen() const { return open_ != nullptr; }
  Tally SoFar() const { return Tally{written_.load(), failed_.load()}; }
  Tally Settle() noexcept;

 private:
  // One memo, from its begin to its name. Until it is handed over the
  // caller's alone; then its thread's, but for blocks, ended and discarded,
  // which the caller may still give it under mutex_.
  struct Job {
    size_t ordinal = 0;  // among the memos of the pipeline
    const MemoNaming* naming = nullptr;
    int32_t number = 0;
    std::string subjectLine, dateLine;
    std::vector<Block> blocks;  // to be written, in order
    bool ended = false, discarded = false;
    bool handedOver = false;
    bool threadWaits = false;  // for blocks or its end
    // Its thread's (or the caller's, with no threads).
    std::unique_ptr<ByteWriter> writer;
    bool complete = false;  // everything given so far is written
    // ordinal + 1 once the memo is named (or gone); its thread is done with it.
    std::atomic<size_t> namedAs{0};
  };

  // The steps of a memo, the same on whichever thread takes them: its name
  // and its file, its text block by block, its name given or its file gone.
  // nameHeld names the memos that the thread holds before this one.
  template <typename NameHeld>
  void Create(Job& job, NameHeld nameHeld);
  void WriteBlock(Job& job, const Block& block);
  void NameRun(size_t from, size_t to);
  void Name(Job& job);
  void CountNamed();

  Job& JobOf(size_t ordinal) { return jobs_[ordinal % jobs_.size()]; }
  size_t InFlight() const { return begun_ - named_.load(); }
  bool Threaded() const { return !threads_.empty(); }

  // The caller's side.
  bool TakeBlock();
  void GiveBlock(Job& job);
  void Close(bool ended) noexcept;
  void HandOver(bool evenTheOpenOne);
  void WaitUntilNamed(size_t count);
  void WaitForTurn(size_t ordinal);
  void EnterNaming();
  void LeaveNaming();

  // A thread's.
  void Work();
  void Run(Job& job, std::vector<Block>& blocks, std::unique_lock<std::mutex>& lock);
  size_t TakeBlocks(Job& job, std::vector<Block>& blocks);
  void WriteFrom(Job& job, const std::vector<Block>& blocks, size_t from);
  void GiveBack(std::vector<Block>& blocks);

  FileSystem& fileSystem_;
  // Memos on their way at most: what the file system says it can hold
  // open, and less once a create found no descriptor.
  std::atomic<size_t> maxInFlight_;
  std::vector<Job> jobs_;  // a ring, by ordinal

  // The caller's.
  Job* open_ = nullptr;
  bool broken_ = false;  // memory for its text ran out: the memo fails
  Block current_;
  std::vector<Block> spare_;
  size_t blocksMade_ = 0;
  size_t begun_ = 0;
  size_t ended_ = 0;  // memos begun and ended or discarded; those before are handed over
  size_t handedOver_ = 0;

  // Shared under mutex_: the memos handed over and those taken, the blocks
  // written, and who waits.
  std::mutex mutex_;
  std::condition_variable work_;        // an idle thread waits for a memo
  std::condition_variable moreText_;    // a thread waits for its memo's blocks or end
  std::condition_variable callerWake_;  // the caller waits for a block
  size_t published_ = 0;
  size_t taken_ = 0;
  std::vector<Block> freeBlocks_;
  unsigned idle_ = 0;
  bool callerWaits_ = false;
  bool stopping_ = false;

  // The memos let to their names (or gone) so far, and of those the ones
  // named (or gone) with every one before them; and who waits for either.
  std::atomic<size_t> turn_{0};
  std::atomic<size_t> named_{0};
  // The threads giving names now.
  std::atomic<int> naming_{0};
  std::mutex namedMutex_;
  Waiting turnWait_, namedWait_, namingWait_;
  std::atomic<int32_t> written_{0}, failed_{0};
  std::vector<std::thread> threads_;
};

MemoPipeline::Impl::Impl(FileSystem& fileSystem, unsigned threads)
    : fileSystem_(fileSystem),
      maxInFlight_(std::clamp<size_t>(fileSystem.MemoFilesAtOnce(), 1, kMaxMemosInFlight)),
      jobs_(threads == 0 ? 1 : maxInFlight_.load()) {
  threads = ThreadsFor(threads);
  if (threads > 0) {
    for (Job& job : jobs_) job.blocks.reserve(kMaxBlocks);
    spare_.reserve(kMaxBlocks);
    freeBlocks_.reserve(kMaxBlocks);
    threads_.reserve(threads);
  }
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (...) {
      break;  // the threads started do the work; with none, the caller does
    }
  }
}

MemoPipeline::Impl::~Impl() {
  Discard();
  Settle();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// ---------------------------------------------------------------- steps

// A create that finds no descriptor free names the memos its thread holds,
// waits for an earlier memo to close and tries again; with none on its way
// before it, the memo fails (memos after it, created first, may hold the
// descriptors, but they cannot be named before it). Either way no more
// memos than those before it are let on their way from then on.
template <typename NameHeld>
void MemoPipeline::Impl::Create(Job& job, NameHeld nameHeld) {
  std::u16string path, fallback;
  const bool named = Attempt(
      [&] {
        job.naming->Paths(job.number, job.subjectLine, job.dateLine, path, fallback);
        return true;
      },
      false);
  if (named) {
    for (;;) {
      try {
        job.writer = fileSystem_.CreateForWritingOr(path, fallback);
        break;
      } catch (const TooManyOpenFiles&) {
        nameHeld();
        const size_t before = named_.load();
        const size_t fits = std::max<size_t>(job.ordinal - before, 1);
        for (size_t most = maxInFlight_.load(); fits < most;) {
          if (maxInFlight_.compare_exchange_weak(most, fits)) break;
        }
        if (before == job.ordinal) break;
        WaitUntilNamed(before + 1);
      } catch (...) {
        break;
      }
    }
  }
  job.complete = job.writer != nullptr;
}

void MemoPipeline::Impl::WriteBlock(Job& job, const Block& block) {
  if (!job.complete) return;
  const std::string_view bytes(block.bytes.get(), block.size);
  job.complete = Attempt([&] { return job.writer->WriteNow(bytes); }, false);
}

// This thread's memos from from up to (not including) to, written or gone,
// get their names once every memo before them was let to its name, and
// before any memo after them: whether the process's end lets them is
// decided for them all at once, before the turn passes on. So a process
// ended meanwhile keeps memos 1 to n with no gap, while the memos of other
// threads get their names at the same time. The jobs are not touched after.
void MemoPipeline::Impl::NameRun(size_t from, size_t to) {
  if (from == to) return;
  WaitForTurn(from);
  fileSystem_.HoldNaming();
  turn_.store(to);
  turnWait_.WakeAll(namedMutex_);
  EnterNaming();
  for (size_t ordinal = from; ordinal < to; ++ordinal) {
    Job& job = JobOf(ordinal);
    Name(job);
    job.namedAs.store(ordinal + 1);
  }
  LeaveNaming();
  fileSystem_.ReleaseNaming();
  CountNamed();
}

// The memos named are counted in order, as their ring entries may then be
// used again, by whichever thread finds the next one named; threads may
// count at once.
void MemoPipeline::Impl::CountNamed() {
  size_t next = named_.load();
  bool counted = false;
  while (JobOf(next).namedAs.load() == next + 1) {
    if (named_.compare_exchange_weak(next, next + 1)) {
      ++next;
      counted = true;
    }
  }
  if (counted) namedWait_.WakeAll(namedMutex_);
}

void MemoPipeline::Impl::Name(Job& job) {
  const bool named = job.writer && job.complete && !job.discarded &&
                     Attempt([&] { return job.writer->Close(); }, false);
  job.writer.reset();
  ++(named ? written_ : failed_);
}

// ---------------------------------------------------------------- the caller's side

void MemoPipeline::Impl::Begin(const MemoNaming& naming, int32_t number,
                               std::string_view subjectLine, std::string_view dateLine) noexcept {
  if (open_) Discard();
  // Every memo in flight holds a file at most, and a ring entry.
  const size_t most = maxInFlight_.load(std::memory_order_relaxed);
  if (InFlight() >= most) {
    HandOver(false);
    WaitUntilNamed(begun_ + 1 - most);
  }
  Job& job = JobOf(begun_);
  job.ordinal = begun_++;
  job.naming = &naming;
  job.number = number;
  job.ended = job.discarded = job.handedOver = false;
  job.blocks.clear();
  broken_ = false;
  open_ = &job;
  try {
    job.subjectLine.assign(subjectLine);
    job.dateLine.assign(dateLine);
  } catch (const std::bad_alloc&) {
    broken_ = true;
  }
  if (!Threaded()) Create(job, [] {});
}

void MemoPipeline::Impl::Write(std::string_view bytes) noexcept {
  if (!open_) return;
  while (!bytes.empty() && !broken_) {
    if (!current_.bytes && !TakeBlock()) {
      broken_ = true;
      break;
    }
    const size_t part = std::min(bytes.size(), kBlockSize - current_.size);
    std::memcpy(current_.bytes.get() + current_.size, bytes.data(), part);
    current_.size += part;
    bytes.remove_prefix(part);
    if (current_.size == kBlockSize) GiveBlock(*open_);
  }
}

// The block filled goes to the open memo: written at once with no threads,
// else kept with the memo, or given to its thread.
void MemoPipeline::Impl::GiveBlock(Job& job) {
  if (!Threaded()) {
    WriteBlock(job, current_);
    current_.size = 0;
    return;
  }
  if (job.handedOver) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job.blocks.push_back(std::move(current_));
      wake = job.threadWaits;
    }
    if (wake) moreText_.notify_all();
  } else {
    job.blocks.push_back(std::move(current_));
    if (job.blocks.size() >= kStreamBlocks) HandOver(true);
  }
  current_ = Block{};
}

// A block for the caller: its own spare, one the threads are done with, a
// new one while fewer than kMaxBlocks are made, or else the next one the
// threads are done with.
bool MemoPipeline::Impl::TakeBlock() {
  if (spare_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (freeBlocks_.empty() && blocksMade_ < kMaxBlocks) {
      lock.unlock();
      try {
        current_.bytes.reset(new char[kBlockSize]);
      } catch (const std::bad_alloc&) {
        return false;
      }
      ++blocksMade_;
      current_.size = 0;
      return true;
    }
    if (freeBlocks_.empty()) {
      lock.unlock();
      // Only the threads give blocks back: they must have every memo.
      HandOver(true);
      lock.lock();
      callerWaits_ = true;
      callerWake_.wait(lock, [&] { return !freeBlocks_.empty(); });
      callerWaits_ = false;
    }
    spare_.swap(freeBlocks_);
  }
  current_ = std::move(spare_.back());
  spare_.pop_back();
  current_.size = 0;
  return true;
}

void MemoPipeline::Impl::Close(bool ended) noexcept {
  if (!open_) return;
  Job& job = *open_;
  open_ = nullptr;
  const bool whole = ended && !broken_;
  if (whole && current_.size > 0) {
    GiveBlock(job);
  } else {
    current_.size = 0;  // the block stays with the caller for the next memo
  }
  if (!Threaded()) {
    job.discarded = !whole;
    NameRun(job.ordinal, job.ordinal + 1);
    return;
  }
  ++ended_;
  if (job.handedOver) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      (whole ? job.ended : job.discarded) = true;
      wake = job.threadWaits;
    }
    if (wake) moreText_.notify_all();
  } else {
    (whole ? job.ended : job.discarded) = true;
  }
  if (ended_ - handedOver_ >= kBatch) HandOver(false);
}

// The memos ended go to the threads; with evenTheOpenOne, the memo being
// written too, whose thread then waits for its blocks.
void MemoPipeline::Impl::HandOver(bool evenTheOpenOne) {
  const size_t upTo = evenTheOpenOne ? begun_ : ended_;
  if (upTo == handedOver_ || !Threaded()) return;
  for (size_t ordinal = handedOver_; ordinal < upTo; ++ordinal) JobOf(ordinal).handedOver = true;
  handedOver_ = upTo;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    published_ = upTo;
    wake = idle_ > 0;
  }
  // One thread is woken; it wakes another while a batch more waits (Work).
  if (wake) work_.notify_one();
}

// A thread waits until count memos are named: the caller for room, or a
// create for an earlier memo's descriptor. The one naming looks whether
// anyone waits after each name, before it takes the lock to wake them.
void MemoPipeline::Impl::WaitUntilNamed(size_t count) {
  namedWait_.Await(namedMutex_, [&] { return named_.load() >= count; });
}

// A thread waits until the memos before ordinal are let to their names.
// The clock is read only once the turn is not there at once, as with no
// threads it always is.
void MemoPipeline::Impl::WaitForTurn(size_t ordinal) {
  const auto mine = [&] { return turn_.load() == ordinal; };
  if (mine()) return;
  const auto until = std::chrono::steady_clock::now() + kTurnSpin;
  while (std::chrono::steady_clock::now() < until) {
    if (mine()) return;
  }
  turnWait_.Await(namedMutex_, mine);
}

// Waits until fewer than kNamingAtOnce threads give names, and counts this
// one among them.
void MemoPipeline::Impl::EnterNaming() {
  const auto enter = [&] {
    for (int now = naming_.load(); now < kNamingAtOnce;) {
      if (naming_.compare_exchange_weak(now, now + 1)) return true;
    }
    return false;
  };
  namingWait_.Await(namedMutex_, enter);
}

void MemoPipeline::Impl::LeaveNaming() {
  naming_.fetch_sub(1);
  namingWait_.WakeOne(namedMutex_);
}

MemoPipeline::Tally MemoPipeline::Impl::Settle() noexcept {
  if (Threaded()) {
    HandOver(true);
    WaitUntilNamed(ended_);
  }
  return SoFar();
}

// ---------------------------------------------------------------- the threads

// Takes the memos in the order they were begun, a run of them at a time: the
// memos of a run that were ended or discarded when it was taken are this
// thread's alone, so it writes them without the lock; a run ends at a memo
// still being written, which the caller may still give blocks. The blocks of
// a run go back with the taking of the next.
void MemoPipeline::Impl::Work() {
  std::vector<Block> blocks;
  blocks.reserve(kMaxBlocks);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    GiveBack(blocks);
    if (taken_ == published_) {
      if (stopping_) return;
      ++idle_;
      work_.wait(lock, [&] { return taken_ < published_ || stopping_; });
      --idle_;
      continue;
    }
    const size_t from = taken_;
    size_t whole = from;  // the run's memos before whole are ended or discarded
    while (whole < published_ && whole - from < kBatch &&
           (JobOf(whole).ended || JobOf(whole).discarded)) {
      ++whole;
    }
    const bool open = whole < published_ && whole - from < kBatch;
    taken_ = open ? whole + 1 : whole;
    // More threads only while the memos come faster than those awake take
    // them, so that a run that reads slowly wakes one thread a batch.
    if (idle_ > 0 && published_ - taken_ >= kBatch) work_.notify_one();
    lock.unlock();
    size_t unnamed = from;
    for (size_t ordinal = from; ordinal < whole; ++ordinal) {
      Job& job = JobOf(ordinal);
      Create(job, [&] {
        NameRun(unnamed, ordinal);
        unnamed = ordinal;
      });
      WriteFrom(job, blocks, TakeBlocks(job, blocks));
    }
    NameRun(unnamed, whole);
    lock.lock();
    if (open) Run(JobOf(whole), blocks, lock);
  }
}

// A memo from its name to its close, the lock held on entry and on return.
void MemoPipeline::Impl::Run(Job& job, std::vector<Block>& blocks,
                             std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  Create(job, [] {});
  lock.lock();
  for (;;) {
    while (job.blocks.empty() && !job.ended && !job.discarded) {
      job.threadWaits = true;
      moreText_.wait(lock);
      job.threadWaits = false;
    }
    const size_t from = TakeBlocks(job, blocks);
    const bool last = job.ended || job.discarded;
    lock.unlock();
    WriteFrom(job, blocks, from);
    if (last) {
      NameRun(job.ordinal, job.ordinal + 1);
      lock.lock();
      return;
    }
    lock.lock();
    // Blocks back to the caller while the memo goes on.
    GiveBack(blocks);
  }
}

// The memo's blocks join the thread's (under mutex_ while the caller may
// still give the memo more); where they begin there.
size_t MemoPipeline::Impl::TakeBlocks(Job& job, std::vector<Block>& blocks) {
  const size_t from = blocks.size();
  for (Block& block : job.blocks) blocks.push_back(std::move(block));
  job.blocks.clear();
  return from;
}

void MemoPipeline::Impl::WriteFrom(Job& job, const std::vector<Block>& blocks, size_t from) {
  for (size_t i = from; i < blocks.size(); ++i) WriteBlock(job, blocks[i]);
}

// The blocks a thread wrote go back to the caller, under mutex_.
void MemoPipeline::Impl::GiveBack(std::vector<Block>& blocks) {
  if (blocks.empty()) return;
  for (Block& block : blocks) freeBlocks_.push_back(std::move(block));
  blocks.clear();
  if (callerWaits_) callerWake_.notify_one();
}

// ---------------------------------------------------------------- the face

MemoPipeline::MemoPipeline(FileSystem& fileSystem, unsigned threads)
    : impl_(std::make_unique<Impl>(fileSystem, threads)) {}
MemoPipeline::~MemoPipeline() = default;
void MemoPipeline::Begin(const MemoNaming& naming, int32_t number, std::string_view subjectLine,
                         std::string_view dateLine) noexcept {
  impl_->Begin(naming, number, subjectLine, dateLine);
}
void MemoPipeline::Write(std::string_view bytes) noexcept { impl_->Write(bytes); }
void MemoPipeline::End() noexcept { impl_->End(); }
void MemoPipeline::Discard() noexcept { impl_->Discard(); }
bool MemoPipeline::IsOpen() const noexcept { return impl_->IsOpen(); }
MemoPipeline::Tally MemoPipeline::SoFar() const noexcept { return impl_->SoFar(); }
MemoPipeline::Tally MemoPipeline::Settle() noexcept { return impl_->Settle(); }

}  // namespace boxferry
