// A text table of how a code page 932 converter behaves, one line per input:
//   D <bytes> <units>   ToUnicode of every single byte and of every two-byte
//                       sequence that starts with a lead byte (0x81..0x9F,
//                       0xE0..0xFC), whatever its second byte
//   E <unit> <bytes>    FromUnicode of every UTF-16 code unit whose result is
//                       not "?" (U+003F itself included)
// Hex, upper case; several values are separated by ".". The committed
// data/cp932-windows.txt is this table as Windows (under Wine) produces it,
// so the POSIX converter can be held against the real system's.
#pragma once

#include <string>
#include <vector>

#include "text/codepage.h"

namespace boxferry::test {

std::vector<std::string> DescribeCodePage(const CodePage& codePage);

// The table lines of a file, without "#" comment lines; empty when unreadable.
std::vector<std::string> ReadTable(const std::string& path);

// Writes the table with a comment header; false on failure.
bool WriteTable(const std::string& path, const std::vector<std::string>& lines);

// The lines in which two tables differ ("-" expected, "+" actual), at most
// limit of them, and the total number of differing inputs.
struct TableDifference {
  std::vector<std::string> sample;
  size_t count = 0;
};
TableDifference CompareTables(const std::vector<std::string>& expected,
                              const std::vector<std::string>& actual, size_t limit);

// A path of the source or build tree, usable by this build's file functions.
std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);

}  // namespace boxferry::test
