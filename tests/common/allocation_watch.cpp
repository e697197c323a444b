#include "allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// One watch at a time; the blocks of every thread count.
std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargest{0};
std::atomic<size_t> gLive{0};
std::atomic<size_t> gLiveAtStart{0};
std::atomic<size_t> gPeak{0};
std::atomic<size_t> gLimit{0};  // 0: none
// Every block carries its size in front, so that a free knows what it
// gives back; the front keeps the alignment that new promises.
constexpr size_t kFront = alignof(std::max_align_t);

void RaiseTo(std::atomic<size_t>& most, size_t value) {
  for (size_t seen = most.load(); value > seen && !most.compare_exchange_weak(seen, value);) {
  }
}
}  // namespace

// In a file of their own: a compiler that sees these beside their callers
// takes the free of a block from new for a mismatch.
void* operator new(size_t size) {
  const bool watching = gWatching.load();
  if (watching) {
    RaiseTo(gLargest, size);
    const size_t limit = gLimit.load();
    if (limit != 0 && gLive.load() + size > gLiveAtStart.load() + limit) throw std::bad_alloc();
  }
  if (auto* block = static_cast<char*>(std::malloc(size + kFront))) {
    std::memcpy(block, &size, sizeof size);
    const size_t live = gLive += size;
    if (watching) RaiseTo(gPeak, live);
    return block + kFront;
  }
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// The nothrow forms too (std::stable_sort's buffer): every block that the
// deletes below free must come from the news above.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  char* const front = static_cast<char*>(block) - kFront;
  size_t size;
  std::memcpy(&size, front, sizeof size);
  gLive -= size;
  std::free(front);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }

namespace boxferry::testing {

AllocationWatch::AllocationWatch(size_t limit) {
  gLargest = 0;
  gLiveAtStart = gLive.load();
  gPeak = gLive.load();
  gLimit = limit;
  gWatching = true;
}

AllocationWatch::~AllocationWatch() {
  gWatching = false;
  gLimit = 0;
}

size_t AllocationWatch::Largest() { return gLargest.load(); }

size_t AllocationWatch::Peak() { return gPeak.load() - gLiveAtStart.load(); }

}  // namespace boxferry::testing
