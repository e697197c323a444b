// The base64 size counter against the decoder it stands in for: an
// attachment's size is counted, never decoded, and must come out as the
// number of bytes the decoder would give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mail/transfer_codecs.h"

namespace boxferry {
namespace {

uint64_t DecodedSize(const std::vector<std::string>& pieces) {
  Base64Decoder decoder;
  std::string out;
  for (const std::string& piece : pieces) decoder.Decode(piece, out);
  decoder.Finish(out);
  return out.size();
}

uint64_t CountedSize(const std::vector<std::string>& pieces) {
  Base64SizeCounter counter;
  for (const std::string& piece : pieces) counter.Count(piece);
  return counter.Finish();
}

TEST(Base64SizeCounter, CountsWhatTheDecoderGives) {
  const std::string full(76, 'Q');
  const std::vector<std::vector<std::string>> cases = {
      {full, full, "QUI="},
      {"QUJD", "QQ==", "QUJD"},  // padding inside, decoding goes on
      {std::string(15, 'A') + " " + std::string(60, 'A')},
      {std::string(16, 'A') + "\x80" + std::string(59, 'A')},
      {std::string(75, 'A') + "-"},
      {"-" + std::string(75, 'A')},
      {std::string(16, 'A'), std::string(17, 'B'), std::string(31, 'C')},
      {std::string(40, 'A') + "=" + std::string(35, 'A')},
      {"@[`{/+09azAZ" + std::string(20, '/')},  // the neighbours of each range
      {"Q"},
      {""},
  };
  for (const auto& pieces : cases) {
    EXPECT_EQ(CountedSize(pieces), DecodedSize(pieces)) << pieces[0];
  }
  // Random text of alphabet characters with some of every other byte, in
  // pieces of random length.
  std::mt19937 random(20000818);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> pieces(random() % 4 + 1);
    for (std::string& piece : pieces) {
      piece.resize(random() % 100);
      for (char& c : piece) {
        const auto kind = random() % 50;
        c = kind == 0   ? static_cast<char>(random() % 256)
            : kind == 1 ? '='
                        : alphabet[random() % alphabet.size()];
      }
    }
    ASSERT_EQ(CountedSize(pieces), DecodedSize(pieces)) << "round " << round;
  }
}

}  // namespace
}  // namespace boxferry
