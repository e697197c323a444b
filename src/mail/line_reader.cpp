#include "mail/line_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace boxferry {

LineReader::LineReader(ByteReader& reader, size_t bufferSize)
    : reader_(reader), buffer_(std::max<size_t>(bufferSize, 1)) {}

// Reads on after the bytes not yet taken, which move to the front first;
// false at the end of the file or when it could not be read. The buffer must
// have room.
bool LineReader::ReadMore() {
  if (atEnd_) return false;
  if (begin_ != 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::optional<size_t> read = reader_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (!read) readFailed_ = true;
  if (read.value_or(0) == 0) {
    atEnd_ = true;
    return false;
  }
  end_ += *read;
  return true;
}

bool LineReader::NextPieceFromState(LinePiece& piece) {
  const bool first = !inLine_;
  if (first) {
    if (begin_ == end_ && !ReadMore()) return false;
    if (skipLf_) {
      skipLf_ = false;
      if (buffer_[begin_] == '\n' && ++begin_ == end_ && !ReadMore()) return false;
    }
  } else if (begin_ == end_ && !ReadMore()) {
    // The file ends inside the line; a read that failed there leaves it
    // unfinished.
    inLine_ = false;
    if (readFailed_) return false;
    piece = {{}, false, true};
    return true;
  }
  size_t searched = 0;  // bytes after begin_ known to hold no CR
  for (;;) {
    const char* const from = buffer_.data() + begin_;
    const auto* cr =
        static_cast<const char*>(std::memchr(from + searched, '\r', end_ - begin_ - searched));
    if (cr != nullptr) {
      piece = {std::string_view(from, static_cast<size_t>(cr - from)), first, true};
      begin_ = static_cast<size_t>(cr - buffer_.data()) + 1;
      skipLf_ = true;
      inLine_ = false;
      return true;
    }
    searched = end_ - begin_;
    // A line's start is gathered up to a full buffer, so that the first
    // piece tells what the line is.
    if (first && searched < buffer_.size()) {
      if (ReadMore()) continue;
      // A line cut by a read that failed is no line: its end may have
      // changed what it is ("." is the terminator, ".x" is not).
      if (readFailed_) return false;
      piece = {std::string_view(buffer_.data() + begin_, searched), true, true};
      begin_ = end_;
      inLine_ = false;
      return true;
    }
    piece = {std::string_view(from, searched), first, false};
    begin_ = end_;
    inLine_ = true;
    return true;
  }
}

bool LineReader::Next(std::string& line) {
  line.clear();
  LinePiece piece;
  do {
    if (!NextPiece(piece)) return false;
    line.append(piece.bytes);
  } while (!piece.last);
  return true;
}

}  // namespace boxferry
