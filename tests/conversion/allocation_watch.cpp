#include "allocation_watch.h"

#include <cstdlib>
#include <new>

namespace {
// One watch at a time, on the test's thread.
bool gWatching = false;
size_t gLargest = 0;
}  // namespace

// In a file of their own: a compiler that sees these beside their callers
// takes the free of a block from new for a mismatch.
void* operator new(size_t size) {
  if (gWatching && size > gLargest) gLargest = size;
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace boxferry::testing {

AllocationWatch::AllocationWatch() {
  gLargest = 0;
  gWatching = true;
}

AllocationWatch::~AllocationWatch() { gWatching = false; }

size_t AllocationWatch::Largest() { return gLargest; }

}  // namespace boxferry::testing
