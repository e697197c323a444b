// Memos on their way into the file system. On a fast disk most of a run's
// time is the system's work on each memo (creating its file, writing it,
// giving it its name), which leaves the processor idle. So, where the file
// system allows it, each memo goes through four threads while the run reads
// the next messages: one makes its name, one creates its file, one writes
// it, one names and closes it. Each thread takes the memos in the order they
// were handed over, so the file system sees each memo's steps in the order
// the run's own thread would take them; only the moment each memo is
// counted differs. Without the threads (the file system does not
// allow them, or none could be started) every step is taken at once. One
// pipeline serves a whole run, slot after slot, so that its threads start
// once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "store/file_system.h"

namespace boxferry {

// What names a memo: its number in the slot and its header's title lines
// give its path and a fallback (empty: none) where that name is refused.
// Called on the pipeline's thread, one memo at a time, alongside the run's
// own work: it must read only what nobody changes meanwhile. May throw; the
// memo then fails.
class MemoNaming {
 public:
  virtual void Paths(int32_t number, std::string& subjectLine, std::string& dateLine,
                     std::u16string& path, std::u16string& fallback) const = 0;

 protected:
  ~MemoNaming() = default;
};

class MemoPipeline {
 public:
  struct Tally {
    int32_t written = 0;  // memos that got their name
    int32_t failed = 0;   // memos not created, or not written in full (and removed)
  };

  // Throws std::bad_alloc.
  explicit MemoPipeline(FileSystem& fileSystem);
  // Waits for the memos handed over; a memo still begun goes.
  ~MemoPipeline();
  MemoPipeline(const MemoPipeline&) = delete;
  MemoPipeline& operator=(const MemoPipeline&) = delete;

  // None of these throws. A memo is begun, written, and then ended or
  // discarded; one at a time.
  //
  // A new memo, named by naming from its number and title lines; its name
  // is made on a thread of the pipeline, or at once. naming must stay until
  // the memo is counted (Settle).
  void Begin(const MemoNaming& naming, int32_t number, std::string subjectLine,
             std::string dateLine) noexcept;
  void Write(std::string_view bytes) noexcept;
  // The memo is whole: it gets its name, or fails.
  void End() noexcept;
  // The memo is cut short: it goes, and fails.
  void Discard() noexcept;
  // A memo is begun and neither ended nor discarded.
  bool IsOpen() const { return open_; }

  // The memos counted so far, since the pipeline was made.
  Tally SoFar() const noexcept;
  // Waits until every memo handed over has its name or is gone.
  Tally Settle() noexcept;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
  };
  enum class Step : uint8_t { kBegin, kData, kEnd, kDiscard };
  struct Item {
    explicit Item(Step kind) : step(kind) {}
    Step step;
    const MemoNaming* naming = nullptr;  // kBegin
    int32_t number = 0;                  // kBegin
    std::string subjectLine;             // kBegin
    std::string dateLine;                // kBegin
    Block block;                         // kData
    // kBegin, once named: the path and its fallback; path is empty when no
    // name could be made.
    std::u16string path, fallback;
    // kBegin, once the opener has been at it; nullptr: not created.
    std::unique_ptr<ByteWriter> writer;
  };
  struct Created {
    std::unique_ptr<ByteWriter> writer;
    bool complete = false;
  };
  // The steps waiting for one of the threads, each hand-over point with a
  // lock of its own, so that a thread waits only for its neighbours.
  template <typename T>
  struct Channel {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<T> steps;
    size_t ready = 0;  // blocks and memo ends in steps
    bool waiting = false;
  };
  using Queue = Channel<Item>;

  bool Threaded() const { return titleThread_.joinable(); }

  // The steps themselves, on whichever thread takes them.
  void NameMemo(Item& begin);
  void CreateMemo(Item& begin);
  static bool WriteTo(ByteWriter& writer, std::string_view bytes);
  static bool Name(Created& created);

  // The caller's side of the threads. Steps are collected and handed over
  // a batch at a time, so a lock is taken once for several memos.
  void Push(Item item);
  void PushBlock();
  bool TakeBlock();
  void HandOver();
  bool Due(size_t queued, size_t ready) const;
  void WaitFor(size_t what);
  bool CallerReady();
  void WakeCaller();
  size_t InFlight() const { return begun_ - done_.load(); }

  template <typename T>
  bool TakeAll(Channel<T>& from, std::vector<T>& into);
  template <typename T>
  void Pass(Channel<T>& to, std::vector<T>& steps, size_t from, size_t end, size_t ready);
  void WakeAll();
  void RelayLoop(Queue& from, Queue& to, void (MemoPipeline::*work)(Item&));
  void WriteLoop();
  void NameLoop();
  void Stop();

  FileSystem& fileSystem_;

  // The caller's memo. Without the threads, its writer; with them, the block
  // being filled and the steps not yet handed over.
  bool open_ = false;
  bool broken_ = false;  // memory for its text ran out: the memo fails
  std::unique_ptr<ByteWriter> writer_;
  bool complete_ = true;
  Block current_;
  std::vector<Item> outbox_;
  size_t outboxReady_ = 0;  // blocks and memo ends in outbox_
  std::vector<Block> spareBlocks_;
  size_t begun_ = 0;  // memos begun with the threads

  // Set while the caller waits, or settles: every thread then takes what
  // it has, however little.
  std::atomic<bool> hurry_{false};
  std::atomic<bool> stopping_{false};
  Queue toTitle_, toOpen_, toWrite_;
  Channel<Created> toName_;
  // The blocks the writer is done with, for the caller.
  std::mutex blockMutex_;
  std::vector<Block> freeBlocks_;
  size_t blocks_ = 0;  // made, free or not; the caller's
  // The caller's wait: for as few memos in flight, or kForABlock.
  static constexpr size_t kForABlock = SIZE_MAX;
  std::mutex callerMutex_;
  std::condition_variable callerWake_;
  bool callerWaiting_ = false;
  size_t callerWaitsFor_ = 0;
  // Memos named or gone, and their count.
  std::atomic<size_t> done_{0};
  std::atomic<int32_t> written_{0}, failed_{0};
  std::thread titleThread_, openThread_, writeThread_, nameThread_;
};

}  // namespace boxferry
