// Cp932Converter over every charset, and GuessCharset. The first byte picks
// the charset; the rest comes in pieces cut after each LF, as the mail reader
// hands over lines, and then once more whole under the charset that
// GuessCharset names. Whatever the input, what comes out is code page 932
// text: whole characters that name something, and no escape byte; a piece
// that PassesUnchanged comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/charset.h"
#include "text/charset_codes.h"
#include "text/charset_guess.h"
#include "text/codepage.h"

namespace {

constexpr int kCharsets = static_cast<int>(boxferry::Charset::kXUserDefined) + 1;

void CheckCp932(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if ((text[i] & 0x80) == 0) {
      boxferry::fuzz::Check(text[i] != '\x1B', "no escape byte comes out");
      ++i;
      continue;
    }
    const size_t length = boxferry::Cp932CharacterLength(text, i);
    boxferry::fuzz::Check(length != 0, "what comes out is whole code page 932 characters");
    i += length;
  }
}

void Convert(boxferry::Charset charset, std::string_view text) {
  boxferry::Cp932Converter converter(boxferry::SystemCodePage(), charset);
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t lineEnd = text.find('\n', pos);
    const size_t end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    const std::string_view piece = text.substr(pos, end - pos);
    pos = end;
    const bool passes = converter.PassesUnchanged(piece);
    const size_t before = out.size();
    converter.Append(piece, out);
    if (passes) {
      boxferry::fuzz::Check(std::string_view(out).substr(before) == piece,
                            "a piece that passes unchanged comes out unchanged");
    }
    CheckCp932(std::string_view(out).substr(before));
    boxferry::fuzz::Check(out.size() - before <= 2 * piece.size() + 2,
                          "a byte gives at most one double-byte character");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto charset = static_cast<boxferry::Charset>(data[0] % kCharsets);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Convert(charset, text);
  Convert(boxferry::GuessCharset(text), text);
  return 0;
}
