// Byte readers over a string, for the tests of everything that reads a
// mailbox: whole, in reads of one size, or in reads of sizes taken in turn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/byte_stream.h"

namespace boxferry::testing {

class StringReader final : public ByteReader {
 public:
  explicit StringReader(std::string bytes, size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::optional<size_t> Read(char* buffer, size_t size) override {
    const size_t n = std::min({size, chunk_, bytes_.size() - offset_});
    std::copy_n(bytes_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t offset_ = 0;
};

// Reads of the given sizes in turn, over and over: pieces then end anywhere.
class UnevenReader final : public ByteReader {
 public:
  UnevenReader(std::string bytes, std::vector<size_t> sizes)
      : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}
  std::optional<size_t> Read(char* buffer, size_t size) override {
    const size_t n = std::min({size, sizes_[next_++ % sizes_.size()], bytes_.size() - offset_});
    std::copy_n(bytes_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::vector<size_t> sizes_;
  size_t next_ = 0;
  size_t offset_ = 0;
};

}  // namespace boxferry::testing
