#include "conversion/body_editor.h"

#include "text/ascii.h"

namespace boxferry {

BodyEditor::BodyEditor(const ConvertOptions& options, const CodePage& codePage, Stage& next)
    : next_(next), narrow_(options.dtAnk != 0), trimLeft_(options.dtSpc != 0) {
  if (narrow_) {
    narrower_.emplace(codePage);
    narrowed_.reserve(AnsiNarrower::Room(kSlice));
  }
}

void BodyEditor::Take(std::string_view bytes, bool lineEnds) {
  if (!lineEnds) {
    Append(bytes);
    return;
  }
  const bool text = Line(bytes);
  if (text || !previousBlank_) next_.Take({}, true);
  previousBlank_ = !text;
}

void BodyEditor::Finish() {
  previousBlank_ = false;
  next_.Finish();
}

// A whole line: Append, then EndLine. A line with no edit to make, or with
// nothing in it to narrow, goes on as it is without being copied.
bool BodyEditor::Line(std::string_view bytes) {
  if (spaces_ != 0 || text_ || (narrow_ && !IsAsciiBytes(bytes))) {
    Append(bytes);
    return EndLine();
  }
  const size_t last = bytes.find_last_not_of(' ');
  if (last == std::string_view::npos) return false;
  const size_t first = trimLeft_ ? bytes.find_first_not_of(' ') : 0;
  next_.Take(bytes.substr(first, last + 1 - first), false);
  return true;
}

void BodyEditor::Append(std::string_view bytes) {
  const size_t last = bytes.find_last_not_of(' ');
  if (last == std::string_view::npos) {
    spaces_ += bytes.size();
    return;
  }
  text_ = true;
  ForEachSpaceBlock(spaces_, [&](std::string_view block) { Narrow(block); });
  Narrow(bytes.substr(0, last + 1));
  spaces_ = bytes.size() - last - 1;
}

// The end of the line: its trailing spaces go. True when it held more than
// spaces; a line of spaces only writes nothing.
bool BodyEditor::EndLine() {
  if (narrower_ && narrower_->Holding()) {
    narrowed_.clear();
    narrower_->Finish(narrowed_);
    Edited(narrowed_);
  }
  const bool text = text_;
  text_ = false;
  spaces_ = 0;
  started_ = false;
  editedSpaces_ = 0;
  return text;
}

// Right-trimmed text on its way to narrowing; ASCII passes as it is.
void BodyEditor::Narrow(std::string_view bytes) {
  if (!narrow_) {
    Edited(bytes);
    return;
  }
  for (size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::string_view slice = bytes.substr(at, kSlice);
    if (!narrower_->Holding() && IsAsciiBytes(slice)) {
      Edited(slice);
      continue;
    }
    narrowed_.clear();
    narrower_->Append(slice, narrowed_);
    Edited(narrowed_);
  }
}

// Narrowed text; with dtSpc it loses its leading spaces and, at the line's
// end, the trailing ones (narrowing makes spaces of full-width ones).
void BodyEditor::Edited(std::string_view bytes) {
  if (!trimLeft_) {
    next_.Take(bytes, false);
    return;
  }
  if (!started_) {
    const size_t first = bytes.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    bytes.remove_prefix(first);
    started_ = true;
  }
  const size_t last = bytes.find_last_not_of(' ');
  if (last == std::string_view::npos) {
    editedSpaces_ += bytes.size();
    return;
  }
  ForEachSpaceBlock(editedSpaces_, [&](std::string_view block) { next_.Take(block, false); });
  next_.Take(bytes.substr(0, last + 1), false);
  editedSpaces_ = bytes.size() - last - 1;
}

}  // namespace boxferry
