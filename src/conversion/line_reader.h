// Reads a mailbox line by line as Becky! writes it: CR LF or a lone CR ends a
// line, a lone LF stays in the line's text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversion/file_system.h"

namespace boxferry {

class LineReader {
 public:
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  explicit LineReader(ByteReader& reader, size_t bufferSize = kDefaultBufferSize);

  // The next line without its line end into line; false at the end of the
  // file, or where the file could not be read (ReadFailed()). A final line
  // without a line end is a line; a line end at the very end adds no empty
  // line.
  bool Next(std::string& line);
  // The file could not be read to its end: the lines so far are all it gave.
  bool ReadFailed() const { return readFailed_; }

 private:
  bool Fill();

  ByteReader& reader_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool readFailed_ = false;
  // The last line ended at a CR: an LF that follows belongs to that line end.
  bool skipLf_ = false;
};

}  // namespace boxferry
