// The memos of a slot: the last stage of each message's text. A memo that
// could not be written in full never gets its name, so infoCarry Manager
// never picks up a cut memo. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/file_system.h"
#include "store/memo_pipeline.h"
#include "mail/stage.h"

namespace boxferry {

class MemoFile final : public Stage {
 public:
  // The slot's memos go through pipeline, which may have carried other
  // slots' memos before; they are counted from here on.
  MemoFile(MemoPipeline& pipeline, const MemoNaming& naming)
      : pipeline_(pipeline), naming_(naming), before_(pipeline.Settle()) {}
  // A memo still open goes, and the memos handed over are counted first:
  // they name themselves through naming.
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // A memo is begun and neither closed nor discarded.
  bool IsOpen() const { return pipeline_.IsOpen(); }
  // The memo of number, named by naming from the title lines.
  void Open(int32_t number, std::string_view subjectLine, std::string_view dateLine);

  // Text of the memo; a line ends with CR LF.
  void Take(std::string_view bytes, bool lineEnds) override;
  void Finish() override {}

  // The memo is whole: it gets its name, unless it could not be created or
  // written in full, when it fails and is gone.
  void Close();
  // The memo is cut short (the mailbox ended in error): it fails and goes.
  void Discard();

  // The slot's memos that got their name and that failed, so far; Settle()
  // waits until every memo closed or discarded is counted.
  MemoPipeline::Tally SoFar() const { return Since(pipeline_.SoFar()); }
  MemoPipeline::Tally Settle() { return Since(pipeline_.Settle()); }

 private:
  MemoPipeline::Tally Since(const MemoPipeline::Tally& now) const {
    return {now.written - before_.written, now.failed - before_.failed};
  }

  MemoPipeline& pipeline_;
  const MemoNaming& naming_;
  const MemoPipeline::Tally before_;
};

}  // namespace boxferry
