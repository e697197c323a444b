// The code page 932 converter of this build against the committed table of
// what Windows does. Under Wine this proves the table is the system's; in the
// native build it holds the iconv converter to the same behaviour.
#include <gtest/gtest.h>

#include "cp932_table.h"

namespace boxferry::test {
namespace {

TEST(CodePage932, ConvertsAsWindowsDoes) {
  const auto expected = ReadTable(SourcePath("tests/platform/data/cp932-windows.txt"));
  EXPECT_FALSE(expected.empty()) << "the committed table cannot be read";
  const auto actual = DescribeCodePage(SystemCodePage());
  const TableDifference difference = CompareTables(expected, actual, 40);
  if (difference.count != 0) {
    const std::string written = BinaryPath("cp932-actual.txt");
    EXPECT_TRUE(WriteTable(written, actual));
    std::string sample;
    for (const std::string& line : difference.sample) sample += line + "\n";
    ADD_FAILURE() << difference.count
                  << " inputs convert differently (this build's table: " << written << "):\n"
                  << sample;
  }
}

}  // namespace
}  // namespace boxferry::test
