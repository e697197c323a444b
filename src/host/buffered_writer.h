// The buffering that both platforms' memo writers share: memo lines are short
// and many, so they are collected and handed to the file in large blocks.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host/byte_stream.h"

namespace boxferry {

class BufferedWriter : public ByteWriter {
 public:
  bool Write(std::string_view bytes) final;
  bool WriteNow(std::string_view bytes) final;
  bool Close() final;

 protected:
  BufferedWriter() = default;
  // A derived writer's destructor calls Abandon(): this one could no longer
  // reach the file.
  ~BufferedWriter() override = default;

  // A writer not closed: its file goes without its name.
  void Abandon();

  // The platform's part: write all size bytes; release the file once, and
  // give it the memo's name when keep (everything reached it), else remove it.
  virtual bool WriteAll(const char* data, size_t size) = 0;
  virtual bool CloseFile(bool keep) = 0;

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  bool WriteBuffer();
  bool Keep(bool written);

  bool open_ = true;
  bool ok_ = true;
  // A plain block rather than a vector: the many short writes are a bounds
  // check and a copy. Made at the first write that is kept, so a writer
  // given whole blocks (WriteNow) has none.
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace boxferry
