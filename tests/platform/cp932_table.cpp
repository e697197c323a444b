/*
 * Turns the behaviour of a code page 932 converter into text lines, stores and reloads such lines,
 * and compares two sets of them. DescribeCodePage runs a converter over its inputs; the result can
 * go to WriteTable, or to CompareTables beside the lines ReadTable returns. The steps share no
 * state, only the line shape: a one-letter tag, the input and the result, separated by single
 * spaces. ByKey relies on that shape to tell input from result.
 */
#include "cp932_table.h"

#include <cstdio>
#include <fstream>
#include <map>

namespace boxferry::test {

namespace {

void AppendHex(std::string& out, unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  out += text;
}

std::string HexBytes(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += '.';
    // Without the cast a signed char such as 0x81 would widen to FFFFFF81 instead of printing as
    // 81.
    AppendHex(out, static_cast<unsigned char>(bytes[i]), 2);
  }
  // The "-" keeps the result field present when a conversion gives nothing.
  return out.empty() ? "-" : out;
}

std::string HexUnits(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    if (i > 0) out += '.';
    AppendHex(out, units[i], 4);
  }
  return out.empty() ? "-" : out;
}

// "D 8140 3000" -> key "D 8140", value "3000".
std::map<std::string, std::string> ByKey(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> keyed;
  for (const std::string& line : lines) {
    // The search starts past the tag and its space, so "D 81.40 3000" is cut at index 7 into "D
    // 81.40" and "3000". With the tag in the key, D and E lines never collide.
    const size_t space = line.find(' ', 2);
    if (space == std::string::npos) {
      keyed.emplace(line, "");
    } else {
      keyed.emplace(line.substr(0, space), line.substr(space + 1));
    }
  }
  return keyed;
}

}  // namespace

std::vector<std::string> DescribeCodePage(const CodePage& codePage) {
  std::vector<std::string> lines;
  for (unsigned first = 0; first < 0x100; ++first) {
    const std::string single(1, static_cast<char>(first));
    lines.push_back("D " + HexBytes(single) + " " + HexUnits(codePage.ToUnicode(single)));
  }
  for (unsigned first = 0; first < 0x100; ++first) {
    if (!IsLeadByte932(static_cast<unsigned char>(first))) continue;
    for (unsigned second = 0; second < 0x100; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      lines.push_back("D " + HexBytes(pair) + " " + HexUnits(codePage.ToUnicode(pair)));
    }
  }
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    const std::u16string text(1, static_cast<char16_t>(unit));
    const std::string bytes = codePage.FromUnicode(text);
    // A "?" counts as "no mapping" except for U+003F itself. A unit mapped in only one table
    // therefore appears there as a key the other lacks.
    if (bytes == "?" && unit != u'?') continue;
    lines.push_back("E " + HexUnits(text) + " " + HexBytes(bytes));
  }
  return lines;
}

std::vector<std::string> ReadTable(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode may leave the "\r" of a CRLF ending, which would otherwise become part of the
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

bool WriteTable(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  out << "# Code page 932 as Windows converts it: MultiByteToWideChar(932, 0) of every\n"
         "# single byte and of every lead byte with every second byte, and\n"
         "# WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS) of every UTF-16 code unit\n"
         "# that does not become \"?\". Format: tests/platform/cp932_table.h.\n"
         "# Made by platform_tests.exe under Wine (LC_ALL=ja_JP.UTF-8), which writes\n"
         "# it as cp932-actual.txt into its build folder when it differs.\n";
  for (const std::string& line : lines) out << line << '\n';
  // Closing flushes the buffer, so a late write error shows in the state returned below.
  out.close();
  return static_cast<bool>(out);
}

TableDifference CompareTables(const std::vector<std::string>& expected,
                              const std::vector<std::string>& actual, size_t limit) {
  const auto want = ByKey(expected);
  const auto got = ByKey(actual);
  TableDifference difference;
  auto note = [&](const std::string& line) {
    // The limit caps lines, not inputs: a changed result takes two, so 40 lines show 20 such
    // changes. The count goes on regardless.
    if (difference.sample.size() < limit) difference.sample.push_back(line);
  };
  for (const auto& [key, value] : want) {
    const auto found = got.find(key);
    if (found != got.end() && found->second == value) continue;
    ++difference.count;
    note("- " + key + " " + value);
    if (found != got.end()) note("+ " + key + " " + found->second);
  }
  for (const auto& [key, value] : got) {
    // Keys in both tables were settled by the first loop, so no input is counted twice.
    if (want.count(key) != 0) continue;
    ++difference.count;
    note("+ " + key + " " + value);
  }
  return difference;
}

std::string SourcePath(const std::string& relative) {
  return std::string(BOXFERRY_SOURCE_DIR) + "/" + relative;
}

std::string BinaryPath(const std::string& relative) {
  return std::string(BOXFERRY_BINARY_DIR) + "/" + relative;
}

}  // namespace boxferry::test
