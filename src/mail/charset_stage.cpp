#include "mail/charset_stage.h"

#include "mail/release.h"
#include "text/ascii.h"
#include "text/charset_guess.h"

namespace boxferry {

void CharsetStage::Take(std::string_view bytes, bool lineEnds) {
  if (guessing_ && jisLabel_ && bytes.find('\x1B') != std::string_view::npos) {
    guessing_ = false;  // ISO-2022-JP as labelled
  } else if (guessing_ && !IsAsciiBytes(bytes)) {
    // The guess holds for the rest of the part; a line that only escapes
    // into JIS leaves it open, as the converter reads JIS anyway.
    const Charset guessed = GuessCharset(bytes);
    if (guessed != Charset::kIso2022Jp && guessed != Charset::kUnlabelled) {
      // Latin text as US-ASCII is read: windows-1252, and JIS escapes still
      // decoded on the lines after.
      converter_.emplace(codePage_, guessed == Charset::kWindows1252 ? Charset::kUsAscii : guessed);
      guessing_ = false;
    }
  }
  if (converter_->PassesUnchanged(bytes)) {
    next_.Take(bytes, lineEnds);
    return;
  }
  converted_.clear();
  converter_->Append(bytes, converted_);
  next_.Take(converted_, lineEnds);
}

void CharsetStage::Finish() {
  ReleaseIfLarge(converted_);
  next_.Finish();
}

}  // namespace boxferry
