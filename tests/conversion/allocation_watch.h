// The largest single allocation a stretch of code makes: a decoder that kept
// a whole part would need one as large as the part. The global allocation
// functions of the test binary are replaced to see it (allocation_watch.cpp).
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
};

}  // namespace boxferry::testing
