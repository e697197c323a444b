/*
 * Splits a byte source into lines through one fixed buffer: Next() scans what Fill() last read and
 * refills once begin_ reaches end_, so a line may span several reads.
 */
#include "conversion/line_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace boxferry {

// At least one byte: a read into an empty buffer would give 0, which Fill() takes for the end.
LineReader::LineReader(ByteReader& reader, size_t bufferSize)
    : reader_(reader), buffer_(std::max<size_t>(bufferSize, 1)) {}

bool LineReader::Fill() {
  if (atEnd_) return false;
  begin_ = 0;
  const std::optional<size_t> read = reader_.Read(buffer_.data(), buffer_.size());
  end_ = read.value_or(0);
  if (!read) readFailed_ = true;
  if (end_ == 0) atEnd_ = true;
  return end_ != 0;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  if (begin_ == end_ && !Fill()) return false;
  // Checked only now, as the CR may have been the last byte of the previous buffer.
  if (skipLf_) {
    skipLf_ = false;
    if (buffer_[begin_] == '\n') {
      ++begin_;
      if (begin_ == end_ && !Fill()) return false;
    }
  }
  for (;;) {
    const char* first = buffer_.data() + begin_;
    const char* last = buffer_.data() + end_;
    const auto* cr = static_cast<const char*>(std::memchr(first, '\r', end_ - begin_));
    line.append(first, cr != nullptr ? cr : last);
    if (cr != nullptr) {
      begin_ = static_cast<size_t>(cr - buffer_.data()) + 1;
      skipLf_ = true;
      return true;
    }
    begin_ = end_;
    if (!Fill()) return true;  // the last line, without a line end
  }
}

}  // namespace boxferry
