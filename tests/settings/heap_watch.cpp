#include "heap_watch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Every thread's blocks count: a read may run on a watchdog's thread.
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};
std::atomic<size_t> gBase{0};
std::atomic<size_t> gLimit{0};  // 0: not watching
}  // namespace

// In a file of their own: a compiler that sees these beside their callers
// takes the free of a block from new for a mismatch.
void* operator new(size_t size) {
  const size_t limit = gLimit.load();
  if (limit != 0 && gLive.load() + size > gBase.load() + limit) throw std::bad_alloc();
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  const size_t live = gLive += malloc_usable_size(block);
  for (size_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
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
  gLive -= malloc_usable_size(block);
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }

namespace boxferry::testing {

HeapWatch::HeapWatch(size_t limit) {
  gBase = gLive.load();
  gPeak = gLive.load();
  gLimit = limit;
}

HeapWatch::~HeapWatch() { gLimit = 0; }

size_t HeapWatch::Peak() { return gPeak.load() - gBase.load(); }

}  // namespace boxferry::testing
