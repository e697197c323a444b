#include "conversion/memo_file.h"

#include "conversion/attempt.h"

namespace boxferry {

void MemoFile::Open(const std::u16string& path, const std::u16string& fallback) {
  writer_ = Attempt([&] { return fileSystem_.CreateForWritingOr(path, fallback); },
                    std::unique_ptr<ByteWriter>{});
  complete_ = true;
}

void MemoFile::Take(std::string_view bytes, bool lineEnds) {
  if (!bytes.empty()) Write(bytes);
  if (lineEnds) Write("\r\n");
}

void MemoFile::Write(std::string_view bytes) {
  if (!writer_ || !complete_) return;
  if (!Attempt([&] { return writer_->Write(bytes); }, false)) complete_ = false;
}

bool MemoFile::Close() {
  const bool closed = complete_ && Attempt([&] { return writer_->Close(); }, false);
  writer_.reset();
  return closed;
}

}  // namespace boxferry
