// What a stretch of code allocates: the largest single allocation (a decoder
// that kept a whole part would need one as large as the part) and the peak of
// the bytes it holds at once. The global allocation functions of the test
// binary are replaced to see them (allocation_watch.cpp).
#pragma once

#include <cstddef>

namespace boxferry::testing {

class AllocationWatch {
 public:
  AllocationWatch();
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
