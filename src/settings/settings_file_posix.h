// The settings files of a POSIX host (Boxferry.ini, Wine's user.reg) as
// lines read in pieces of bounded size: a file of any size, or a line of any
// length, costs one buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace boxferry {

// How a line ended.
enum class LineEnd { kEndOfFile, kLf, kCr, kCrLf };

// The lines of an open file. A line ends at LF, and where crEndsLine also at
// CR or CR LF. Each line comes as pieces, which stay valid until the next
// call; a read error ends the file.
class PieceLineReader {
 public:
  PieceLineReader(int fd, bool crEndsLine);
  PieceLineReader(const PieceLineReader&) = delete;
  PieceLineReader& operator=(const PieceLineReader&) = delete;

  // Before the first line: steps over prefix if the file starts with it.
  bool SkipPrefix(std::string_view prefix);
  // Begins the next line (skipping what is left of the current one); false
  // at the end of the file.
  bool NextLine();
  // The next piece of the current line; false when the line has ended.
  bool NextPiece(std::string_view& piece);
  // Steps over the rest of the current line without looking at it.
  void SkipRest();
  // How the current line ended, once NextPiece returned false.
  LineEnd end() const { return end_; }

 private:
  bool Fill();  // true when bytes are buffered

  int fd_;
  bool crEndsLine_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t length_ = 0;
  bool endOfFile_ = false;
  bool inLine_ = false;
  bool atLineEnd_ = false;  // position_ is at the character that ends the line
  LineEnd end_ = LineEnd::kEndOfFile;
};

}  // namespace boxferry
