// The lines of a decoded text part, still in its charset: split at CR LF,
// LF or CR, across the pieces they came in, and cut where a line grows
// longer than kMaxLineBytes, so that a part without line ends never builds
// up in memory. Each line or cut goes on as one piece of whole characters,
// as the charset stage after it needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mail/stage.h"
#include "text/charset.h"

namespace boxferry {

class LineSplitter final : public Stage {
 public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  explicit LineSplitter(Stage& next) : next_(next) {}

  // A part of this charset begins. cutEndsLine: a line cut for its length,
  // and a last line without a line end, end lines too (plain text); otherwise
  // they go on as more of a line (html, whose source lines mean nothing).
  void Reset(Charset charset, bool cutEndsLine);
  // Decoded bytes; lineEnds: a line break follows them.
  void Take(std::string_view bytes, bool lineEnds) override;
  void Finish() override;

 private:
  void EndLineWith(std::string_view bytes);
  void Append(std::string_view bytes);
  size_t Cut() const;

  Stage& next_;
  Charset charset_ = Charset::kUnlabelled;
  bool cutEndsLine_ = true;
  std::string line_;      // a line not yet ended
  bool afterCr_ = false;  // the bytes ended at a CR: an LF next is its line end
};

}  // namespace boxferry
