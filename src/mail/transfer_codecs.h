// The content transfer encodings of MIME bodies (RFC 2045), decoded line by
// line as a mailbox gives them: base64 keeps its group across lines, and the
// size of an attachment is counted without decoding it where that is cheaper.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace boxferry {

// Base64 in pieces of any size. Characters outside the alphabet are skipped;
// "=" ends the group it pads, and decoding goes on after it (some mailers
// join encoded pieces); a lone sextet before "=" or at the end holds no byte.
class Base64Decoder {
 public:
  void Reset() { *this = {}; }
  // Appends the bytes that text completes.
  void Decode(std::string_view text, std::string& out);
  // The end of the data: the bytes of a truncated last group.
  void Finish(std::string& out);

 private:
  uint32_t group_ = 0;
  int sextets_ = 0;
};

// What Base64Decoder would give, counted: the alphabet characters and the
// padding, never the bytes.
class Base64SizeCounter {
 public:
  void Reset() { *this = {}; }
  void Count(std::string_view text);
  // The decoded size, the truncated last group included.
  uint64_t Finish();

 private:
  uint64_t bytes_ = 0;
  uint64_t sextets_ = 0;  // of the open group, 0 to 3
};

// A quoted-printable line (as stored, no line end) given in pieces, decoded
// or counted as the whole line would be. Trailing white space is transport
// padding; an "=" then ending the line is a soft break; an "=" that begins no
// "=XX" stays as it stands. Each piece goes as far as the line's end cannot
// change it,
// and the rest (its padding so far, an "=" that may begin an escape or be a
// soft break) waits for the next piece. Padding beyond kMaxHeldPadding is
// taken as text.
class QuotedPrintablePieces {
 public:
  static constexpr size_t kMaxHeldPadding = 64 * 1024;

  void Reset() { held_.clear(); }
  // Appends the bytes that piece completes; at the line's end (lineEnds),
  // true when the line ends in a hard break.
  bool Decode(std::string_view piece, bool lineEnds, std::string& out);
  // The same counted into size.
  bool Count(std::string_view piece, bool lineEnds, uint64_t& size);

 private:
  // Hands take the text that the piece completes, escapes still in it.
  template <typename Take>
  bool Scan(std::string_view piece, bool lineEnds, Take take);

  std::string held_;
  std::string joined_;
};

}  // namespace boxferry
