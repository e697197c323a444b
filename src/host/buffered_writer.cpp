/*
 * Short writes gather in one block, which goes to the derived class's WriteAll when the next would
 * not fit. A failed write clears ok_ for good. Close then has the file removed, even if later
 * writes succeed.
 */
#include "host/buffered_writer.h"

#include <cstring>

namespace boxferry {

bool BufferedWriter::Write(std::string_view bytes) {
  if (!open_) return false;
  // With 65,000 of the 65,536 bytes used, 600 more flush the block first and are then copied;
  // 65,536 or more go straight to the file.
  if (bytes.size() > kBufferSize - used_) {
    if (!WriteBuffer()) return false;
    if (bytes.size() >= kBufferSize) return Keep(WriteAll(bytes.data(), bytes.size()));
  }
  if (bytes.empty()) return true;
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return true;
}

bool BufferedWriter::WriteNow(std::string_view bytes) {
  if (!open_ || !WriteBuffer()) return false;
  return Keep(WriteAll(bytes.data(), bytes.size()));
}

bool BufferedWriter::Close() {
  if (!open_) return ok_;
  WriteBuffer();
  open_ = false;
  if (!CloseFile(ok_)) ok_ = false;
  return ok_;
}

void BufferedWriter::Abandon() {
  if (!open_) return;
  open_ = false;
  ok_ = false;
  CloseFile(false);
}

bool BufferedWriter::WriteBuffer() {
  if (used_ == 0) return true;
  const bool written = WriteAll(buffer_.get(), used_);
  used_ = 0;
  return Keep(written);
}

bool BufferedWriter::Keep(bool written) {
  if (!written) ok_ = false;
  return written;
}

}  // namespace boxferry
