// The most heap memory the code under test held at once. The global
// allocation functions of the test binary are replaced to see it
// (heap_watch.cpp); past a limit they fail, so that a reader that would
// swallow a huge file fails its test quickly instead of the machine. POSIX.
#pragma once

#include <cstddef>

namespace boxferry::testing {

class HeapWatch {
 public:
  explicit HeapWatch(size_t limit);
  ~HeapWatch();
  HeapWatch(const HeapWatch&) = delete;
  HeapWatch& operator=(const HeapWatch&) = delete;

  // The largest total held since the watch began, above what was held then.
  static size_t Peak();
};

}  // namespace boxferry::testing
