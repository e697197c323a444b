// The memo being written: the last stage of a message's text. A memo that
// could not be written in full never gets its name, so infoCarry Manager
// never picks up a cut memo. Nothing here throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "conversion/file_system.h"
#include "mail/stage.h"

namespace boxferry {

class MemoFile final : public Stage {
 public:
  explicit MemoFile(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

  bool IsOpen() const { return writer_ != nullptr; }
  // The memo path, or fallback (empty: none) where path's name is refused.
  void Open(const std::u16string& path, const std::u16string& fallback);

  // Text of the memo; a line ends with CR LF.
  void Take(std::string_view bytes, bool lineEnds) override;
  void Finish() override {}

  // True when the memo is written in full under its name; otherwise it is
  // gone.
  bool Close();
  // The memo is cut short (the mailbox ended in error): it goes.
  void Discard() { writer_.reset(); }

 private:
  void Write(std::string_view bytes);

  FileSystem& fileSystem_;
  std::unique_ptr<ByteWriter> writer_;
  bool complete_ = true;
};

}  // namespace boxferry
