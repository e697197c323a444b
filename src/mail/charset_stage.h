// The lines of a text part from its charset into code page 932. Each piece
// holds whole characters (a line, or a cut of one), and the shift state of
// ISO-2022-JP carries over from one to the next.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mail/stage.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace boxferry {

class CharsetStage final : public Stage {
 public:
  CharsetStage(const CodePage& codePage, Stage& next) : codePage_(codePage), next_(next) {}

  // A part of this charset begins. Text labelled US-ASCII or not labelled
  // is read by the guess from its first line that is not 7-bit on; so is
  // text labelled ISO-2022-JP that holds 8-bit bytes before any escape
  // (mailers re-encode such parts, as UTF-8 mostly, and keep the label).
  void Reset(Charset charset) {
    converter_.emplace(codePage_, charset);
    guessing_ = charset == Charset::kUnlabelled || charset == Charset::kUsAscii ||
                charset == Charset::kIso2022Jp;
    jisLabel_ = charset == Charset::kIso2022Jp;
  }
  void Take(std::string_view bytes, bool lineEnds) override;
  void Finish() override;

 private:
  const CodePage& codePage_;
  Stage& next_;
  std::optional<Cp932Converter> converter_;
  bool guessing_ = false;
  bool jisLabel_ = false;  // labelled ISO-2022-JP: an escape ends the guessing
  std::string converted_;  // of one line
};

}  // namespace boxferry
