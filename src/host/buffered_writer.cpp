#include "host/buffered_writer.h"

namespace boxferry {

BufferedWriter::BufferedWriter() { buffer_.reserve(kBufferSize); }

bool BufferedWriter::Write(std::string_view bytes) {
  if (!open_) return false;
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!Flush()) return false;
    if (bytes.size() >= kBufferSize) return Keep(WriteAll(bytes.data(), bytes.size()));
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

bool BufferedWriter::Close() {
  if (!open_) return ok_;
  Flush();
  if (!CloseFile()) ok_ = false;
  open_ = false;
  return ok_;
}

bool BufferedWriter::Flush() {
  const bool written = WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
  return Keep(written);
}

bool BufferedWriter::Keep(bool written) {
  if (!written) ok_ = false;
  return written;
}

}  // namespace boxferry
