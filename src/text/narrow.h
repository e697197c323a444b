// Full-width to half-width conversion of the Japanese locale, as one table of
// our own that is the same on every platform.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

// text with each full-width character that has a half-width form replaced by
// it; a voiced katakana becomes two characters ("ガ" -> "ｶﾞ").
std::u16string ToNarrow(std::u16string_view text);

// The same on code page 932 bytes: every character that ToNarrow leaves alone
// keeps its bytes exactly, including bytes that are not valid code page 932.
std::string ToNarrowAnsi(const CodePage& codePage, std::string_view bytes);

struct NarrowByteTable;

// ToNarrowAnsi over text given in pieces that may split a character: a lead
// byte that ends a piece waits for the next one.
class AnsiNarrower {
 public:
  // Builds the table for codePage (the system's is built once); throws only
  // std::bad_alloc. Appending never throws where out has the room.
  explicit AnsiNarrower(const CodePage& codePage);
  ~AnsiNarrower();
  AnsiNarrower(const AnsiNarrower&) = delete;
  AnsiNarrower& operator=(const AnsiNarrower&) = delete;

  // The most that Append adds to out for size bytes.
  static constexpr size_t Room(size_t size) { return size + size / 2 + 8; }

  // Appends the narrow form of the held lead byte and bytes, holding back a
  // lead byte that ends them.
  void Append(std::string_view bytes, std::string& out);
  // The end of the text: a held lead byte as it stands.
  void Finish(std::string& out);
  bool Holding() const { return holding_; }

 private:
  std::unique_ptr<NarrowByteTable> ownTable_;
  const NarrowByteTable* table_ = nullptr;
  bool holding_ = false;
  char held_ = 0;
};

}  // namespace boxferry
