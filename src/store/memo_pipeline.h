// Memos on their way into the file system. On a fast disk most of a run's
// time is the system's work on each memo (creating its file, writing it,
// giving it its name), which leaves the processor idle. So a few threads
// beside the caller's may each take a whole memo (its name, its file, its
// text, its close) while the caller reads the next messages. Each thread
// takes a few memos in the order they were begun; a memo gets its name only
// once every memo before it was let to its name (and was named or went), so
// a process ended on the way keeps the first memos with no gap, while
// threads give their memos' names at the same time. With no threads the same
// steps are taken at once on the caller's thread, in the caller's order. One
// pipeline serves a whole run, slot after slot, so that its threads start
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/file_system.h"

namespace boxferry {

// What names a memo: its number in the slot and its header's title lines
// give its path and a fallback (empty: none) where that name is refused.
// Called on a thread of the pipeline, alongside the caller's own work and
// the naming of other memos: it must read only what nobody changes
// meanwhile. May throw; the memo then fails.
class MemoNaming {
 public:
  virtual void Paths(int32_t number, std::string_view subjectLine, std::string_view dateLine,
                     std::u16string& path, std::u16string& fallback) const = 0;

 protected:
  ~MemoNaming() = default;
};

class MemoPipeline {
 public:
  // The memo text it holds on its way, at most.
  static constexpr size_t kMaxTextBytes = 1536 * 1024;

  struct Tally {
    int32_t written = 0;  // memos that got their name
    int32_t failed = 0;   // memos not created, or not written in full (and removed)
  };

  // threads: how many threads beside the caller's may take the memos, as a
  // rule the processors the process may use (a few at most are started, and
  // past three processors one is left to the caller); 0: every step is taken
  // at once on the caller's thread, as it must be for a file system whose
  // calls all come from one thread. Throws std::bad_alloc.
  MemoPipeline(FileSystem& fileSystem, unsigned threads);
  // Waits for the memos handed over; a memo still begun goes.
  ~MemoPipeline();
  MemoPipeline(const MemoPipeline&) = delete;
  MemoPipeline& operator=(const MemoPipeline&) = delete;

  // None of these throws. A memo is begun, written, and then ended or
  // discarded; one at a time.
  //
  // A new memo, named by naming from its number and title lines. naming
  // must stay until the memo is counted (Settle).
  void Begin(const MemoNaming& naming, int32_t number, std::string_view subjectLine,
             std::string_view dateLine) noexcept;
  void Write(std::string_view bytes) noexcept;
  // The memo is whole: it gets its name, or fails.
  void End() noexcept;
  // The memo is cut short: it goes, and fails.
  void Discard() noexcept;
  // A memo is begun and neither ended nor discarded.
  bool IsOpen() const noexcept;

  // The memos counted so far, since the pipeline was made.
  Tally SoFar() const noexcept;
  // Waits until every memo handed over has its name or is gone.
  Tally Settle() noexcept;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace boxferry
