#include "mail/charset_stage.h"

#include "mail/release.h"

namespace boxferry {

void CharsetStage::Take(std::string_view bytes, bool lineEnds) {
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
