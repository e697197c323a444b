// The memos of a slot: the last stage of each message's text. A memo that
// could not be written in full never gets its name, so infoCarry Manager
// never picks up a cut memo. Nothing here throws but the constructor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/file_system.h"
#include "conversion/memo_pipeline.h"
#include "mail/stage.h"

namespace boxferry {

class MemoFile final : public Stage {
 public:
  // Throws std::bad_alloc.
  MemoFile(FileSystem& fileSystem, const MemoNaming& naming) : pipeline_(fileSystem, naming) {}

  // A memo is begun and neither closed nor discarded.
  bool IsOpen() const { return pipeline_.IsOpen(); }
  // The memo of number, named by naming from the title lines.
  void Open(int32_t number, std::string subjectLine, std::string dateLine);

  // Text of the memo; a line ends with CR LF.
  void Take(std::string_view bytes, bool lineEnds) override;
  void Finish() override {}

  // The memo is whole: it gets its name, unless it could not be created or
  // written in full, when it fails and is gone.
  void Close();
  // The memo is cut short (the mailbox ended in error): it fails and goes.
  void Discard();

  // The memos that got their name and that failed, so far; Settle() waits
  // until every memo closed or discarded is counted.
  MemoPipeline::Tally SoFar() const { return pipeline_.SoFar(); }
  MemoPipeline::Tally Settle() { return pipeline_.Settle(); }

 private:
  MemoPipeline pipeline_;
};

}  // namespace boxferry
