// LineReader: the line ends of a mailbox, and lines of any length in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_readers.h"
#include "mail/line_reader.h"

namespace boxferry {
namespace {

using testing::StringReader;
using testing::UnevenReader;

// Collects whole lines until Next returns false. Input with no bytes therefore gives an empty
// vector, while a lone "\r\n" gives one empty string.
std::vector<std::string> ReadLines(const std::string& bytes, size_t bufferSize) {
  StringReader source(bytes);
  LineReader reader(source, bufferSize);
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

// CR ends a line and takes a directly following LF with it; any other LF is content, so "A\r\n\nB"
// gives "A" and "\nB". A last line without an end still counts, and a line end at the very end of
// the bytes adds no empty line.
TEST(LineReader, EndsLinesAtCrLfOrLoneCrOnly) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"A", {"A"}},
      {"A\r\n", {"A"}},
      {"A\r", {"A"}},
      {"\r\n", {""}},
      {"A\r\nB", {"A", "B"}},
      {"A\rB\r\n", {"A", "B"}},
      {"A\nB\n", {"A\nB\n"}},
      {"A\r\n\r\n\r\nB", {"A", "", "", "B"}},
      {"\r\r\n\r", {"", "", ""}},
      {"A\r\n\nB", {"A", "\nB"}},
      {"A\n\r\n", {"A\n"}},
      {"\n", {"\n"}},
      {std::string("\0\r\n\0", 4), {std::string(1, '\0'), std::string(1, '\0')}},
  };
  // Small buffers put a CR at the end of one fill and its LF at the start of
  // the next.
  for (const size_t bufferSize :
       {size_t{1}, size_t{2}, size_t{3}, LineReader::kDefaultBufferSize}) {
    for (const Case& c : cases) {
      EXPECT_EQ(ReadLines(c.bytes, bufferSize), c.lines)
          << "bytes \"" << c.bytes << "\", buffer " << bufferSize;
    }
  }
}

TEST(LineReader, PiecesMakeTheLinesAndAFirstPieceHoldsTheStart) {
  // The line is 31 bytes with an LF inside, so it overflows the buffers of 8 and 16 and fits the
  // one of 64.
  const std::string longLine = std::string(10, 'a') + "\n" + std::string(20, 'b');
  // The lone "\n" belongs to the third line, because the CR LF before it already has its LF. The
  // lone "\r" ends an empty line.
  const std::string bytes = "short\r\n" + longLine + "\r\n\n" + longLine + "\r\n\r" + longLine;
  const std::vector<std::string> lines = {"short", longLine, "\n" + longLine, "", longLine};
  for (const size_t bufferSize : {size_t{8}, size_t{16}, size_t{64}}) {
    // The expected pieces depend on line and buffer size alone, so no list of reads may change
    // them.
    for (const std::vector<size_t>& reads :
         {std::vector<size_t>{1}, {3, 1, 7}, {5, 2}, {SIZE_MAX}}) {
      UnevenReader source(bytes, reads);
      LineReader reader(source, bufferSize);
      std::vector<std::string> got;
      LinePiece piece;
      while (reader.NextPiece(piece)) {
        // The entry is added before the checks, so got.size() - 1 is the index of the line that
        // has just begun.
        if (piece.first) {
          got.emplace_back();
          // The whole line when it fits, or a full buffer of it.
          EXPECT_EQ(piece.bytes.size(), std::min(lines[got.size() - 1].size(), bufferSize))
              << "line " << got.size() << ", buffer " << bufferSize;
          // With a buffer of 8 the 31-byte line starts with 8 bytes and is not last; with 64 it
          // comes whole and is last.
          EXPECT_EQ(piece.last, lines[got.size() - 1].size() <= bufferSize);
        } else {
          // Stops the test before got.back() is called on an empty vector, which is undefined.
          ASSERT_FALSE(got.empty());
        }
        got.back().append(piece.bytes);
      }
      EXPECT_EQ(got, lines) << "buffer " << bufferSize << ", reads " << reads[0];
    }
  }
}

TEST(LineReader, ShortReadsDoNotSplitLines) {
  StringReader source("first line\r\nsecond\r\n", 3);
  LineReader reader(source);
  std::string line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "first line");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "second");
  // The closing CR LF ends "second" and starts no third line.
  EXPECT_FALSE(reader.Next(line));
}

}  // namespace
}  // namespace boxferry
