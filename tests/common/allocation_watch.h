// What a stretch of code allocates: the largest single allocation (a decoder
// that kept a whole part would need one as large as the part) and the peak of
// the bytes it holds at once, on every thread (a read may run on a
// watchdog's). The global allocation functions of the test binary are
// replaced to see them (allocation_watch.cpp, linked into the binary).
#pragma once

#include <cstddef>

namespace boxferry::testing {

class AllocationWatch {
 public:
  // Past limit bytes held beyond what was held at the start, allocations
  // fail, so that a reader that would swallow a huge file fails its test
  // quickly instead of the machine. 0: no limit.
  explicit AllocationWatch(size_t limit = 0);
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // The largest size asked for since the watch began.
  static size_t Largest();
  // The most bytes allocated and not yet freed at any one time since the
  // watch began, beyond what was held when it began.
  static size_t Peak();
};

}  // namespace boxferry::testing
