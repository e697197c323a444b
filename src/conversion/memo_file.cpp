#include "conversion/memo_file.h"

#include <utility>

namespace boxferry {

void MemoFile::Open(std::u16string path, std::u16string fallback) {
  pipeline_.Begin(std::move(path), std::move(fallback));
  open_ = true;
}

void MemoFile::Take(std::string_view bytes, bool lineEnds) {
  if (!open_) return;
  if (!bytes.empty()) pipeline_.Write(bytes);
  if (lineEnds) pipeline_.Write("\r\n");
}

void MemoFile::Close() {
  if (!open_) return;
  open_ = false;
  pipeline_.End();
}

void MemoFile::Discard() {
  if (!open_) return;
  open_ = false;
  pipeline_.Discard();
}

}  // namespace boxferry
