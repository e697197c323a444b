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
// The nothrow forms too (std::stable_sort's buffer): every block that the
// deletes below free must come from malloc.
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
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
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
