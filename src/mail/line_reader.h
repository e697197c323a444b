// Reads a mailbox line by line as Becky! writes it: CR LF or a lone CR ends a
// line, a lone LF stays in the line's text.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/byte_stream.h"

namespace boxferry {

// A stretch of one line: a line of any length comes in pieces, so none is
// ever held whole.
struct LinePiece {
  std::string_view bytes;  // valid until the reader's next call
  bool first = false;      // the line begins with it
  bool last = false;       // the line ends after it
};

class LineReader {
 public:
  // Also the most of a line's start that its first piece holds.
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  explicit LineReader(ByteReader& reader, size_t bufferSize = kDefaultBufferSize);

  // The next piece of the current line, or the first piece of the next
  // line; false at the end of the file, or where the file could not be read
  // (ReadFailed()): the bytes of a line that a failed read cut short are no
  // piece, as its end might have changed what it is. A first piece is the whole line when it
  // fits the buffer and otherwise the buffer's size of its start; the rest of
  // the line follows in pieces of any size, the last one perhaps empty. A
  // final line without a line end is a line; a line end at the very end adds
  // no empty line.
  bool NextPiece(LinePiece& piece) {
    // Nearly every line is a new one that ends within the buffer: found with
    // one search, inline, and no change of state until it is.
    if (!inLine_ && end_ - begin_ >= 2) {
      const char* const data = buffer_.data();
      const size_t begin = begin_ + (skipLf_ && data[begin_] == '\n' ? 1 : 0);
      const auto* cr = static_cast<const char*>(std::memchr(data + begin, '\r', end_ - begin));
      if (cr != nullptr) {
        piece = {std::string_view(data + begin, static_cast<size_t>(cr - (data + begin))), true,
                 true};
        begin_ = static_cast<size_t>(cr - data) + 1;
        skipLf_ = true;
        return true;
      }
    }
    return NextPieceFromState(piece);
  }
  // The next whole line without its line end into line; false as NextPiece.
  bool Next(std::string& line);
  // The file could not be read to its end: the lines so far are all it gave.
  bool ReadFailed() const { return readFailed_; }

 private:
  bool ReadMore();
  // NextPiece for every case.
  bool NextPieceFromState(LinePiece& piece);

  ByteReader& reader_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool readFailed_ = false;
  // The last line ended at a CR: an LF that follows belongs to that line end.
  bool skipLf_ = false;
  bool inLine_ = false;  // a piece has been given and the line has not ended
};

}  // namespace boxferry
