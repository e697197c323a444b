/*
 * Splits an open file into lines without ever holding a whole line, using one fixed buffer whose
 * unread bytes lie from position_ to length_. Fill reads more only once those are used up. Callers
 * go to a line with NextLine, then call NextPiece until it returns false, after which end() tells
 * how the line ended.
 */
#include "settings/settings_file_posix.h"

#include <cstring>
#include <optional>

#include "host/fd_posix.h"

namespace boxferry {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}  // namespace

// The descriptor is only borrowed: the class has no destructor that closes it.
PieceLineReader::PieceLineReader(int fd, bool crEndsLine)
    : fd_(fd), crEndsLine_(crEndsLine), buffer_(kBufferSize) {}

bool PieceLineReader::Fill() {
  if (position_ < length_) return true;
  position_ = length_ = 0;
  if (endOfFile_) return false;
  const std::optional<size_t> got = ReadSome(fd_, buffer_.data(), buffer_.size());
  if (!got || *got == 0) {
    endOfFile_ = true;
    return false;
  }
  length_ = *got;
  return true;
}

bool PieceLineReader::SkipPrefix(std::string_view prefix) {
  // A regular file may still hand over its start in several reads.
  while (length_ - position_ < prefix.size() && !endOfFile_) {
    // Moves the unread bytes to the front, to make room for the rest of the prefix behind them.
    if (position_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + position_, length_ - position_);
      length_ -= position_;
      position_ = 0;
    }
    const std::optional<size_t> got =
        ReadSome(fd_, buffer_.data() + length_, buffer_.size() - length_);
    if (!got || *got == 0) {
      endOfFile_ = true;
      break;
    }
    length_ += *got;
  }
  if (std::string_view(buffer_.data() + position_, length_ - position_).substr(0, prefix.size()) !=
      prefix) {
    // Nothing is consumed on a mismatch, so the first line still starts with these bytes.
    return false;
  }
  position_ += prefix.size();
  return true;
}

bool PieceLineReader::NextLine() {
  if (inLine_) SkipRest();
  // A file that ends in LF has no bytes left here, so no empty line follows its last one.
  if (!Fill()) return false;
  inLine_ = true;
  atLineEnd_ = false;
  end_ = LineEnd::kEndOfFile;
  return true;
}

bool PieceLineReader::NextPiece(std::string_view& piece) {
  if (!inLine_) return false;
  // The ending is consumed one call after the piece before it, which leaves that piece valid until
  // then.
  if (atLineEnd_) {
    const char ending = buffer_[position_++];
    end_ = LineEnd::kLf;
    if (ending == '\r') {
      end_ = LineEnd::kCr;
      // The LF of a CR LF may lie in the next read. Fill can overwrite the buffer here because the
      // ending was already copied.
      if (Fill() && buffer_[position_] == '\n') {
        ++position_;
        end_ = LineEnd::kCrLf;
      }
    }
    inLine_ = atLineEnd_ = false;
    return false;
  }
  if (!Fill()) {
    end_ = LineEnd::kEndOfFile;
    inLine_ = false;
    return false;
  }
  const char* start = buffer_.data() + position_;
  const size_t available = length_ - position_;
  const void* lf = std::memchr(start, '\n', available);
  const size_t lfAt =
      lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - start) : available;
  size_t stop = lfAt;
  if (crEndsLine_) {
    // Searching only up to the LF makes the earlier ending win: in "ab\r\ncd" the piece is "ab"
    // and position_ stops at the CR.
    if (const void* cr = std::memchr(start, '\r', lfAt)) {
      stop = static_cast<size_t>(static_cast<const char*>(cr) - start);
    }
  }
  piece = std::string_view(start, stop);
  position_ += stop;
  // If no ending was found, the line goes on in the next buffer. An empty line gives one empty
  // piece first.
  atLineEnd_ = stop < available;
  return true;
}

void PieceLineReader::SkipRest() {
  std::string_view ignored;
  while (NextPiece(ignored)) {
  }
}

}  // namespace boxferry
