// Buffers that grew for one large line are given back afterwards, so a
// message of long lines leaves no large buffers behind.
#pragma once

#include <cstddef>
#include <string>

namespace boxferry {

inline constexpr size_t kKeptBufferCapacity = 256 * 1024;

inline void ReleaseIfLarge(std::string& buffer) {
  if (buffer.capacity() > kKeptBufferCapacity) std::string().swap(buffer);
}

}  // namespace boxferry
