#include "allocation_watch.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// One watch at a time, on the test's thread.
bool gWatching = false;
size_t gLargest = 0;
// Every block carries its size in front, so that a free knows what it
// gives back; the front keeps the alignment that new promises.
constexpr size_t kFront = alignof(std::max_align_t);
size_t gLive = 0;
size_t gLiveAtStart = 0;
size_t gPeak = 0;
}  // namespace

// In a file of their own: a compiler that sees these beside their callers
// takes the free of a block from new for a mismatch.
void* operator new(size_t size) {
  if (gWatching && size > gLargest) gLargest = size;
  if (auto* block = static_cast<char*>(std::malloc(size + kFront))) {
    std::memcpy(block, &size, sizeof size);
    gLive += size;
    if (gWatching && gLive > gPeak) gPeak = gLive;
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

AllocationWatch::AllocationWatch() {
  gLargest = 0;
  gLiveAtStart = gPeak = gLive;
  gWatching = true;
}

AllocationWatch::~AllocationWatch() { gWatching = false; }

size_t AllocationWatch::Largest() { return gLargest; }

size_t AllocationWatch::Peak() { return gPeak - gLiveAtStart; }

}  // namespace boxferry::testing
