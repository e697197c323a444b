// The decoded size of an attachment, counted from its stored lines without
// decoding them where that is cheaper: the end of the stages an attachment
// goes through, which hands nothing on.
#pragma once

#include <cstdint>
#include <string_view>

#include "mail/mime_header.h"
#include "mail/stage.h"
#include "mail/transfer_codecs.h"

namespace boxferry {

class AttachmentSize final : public Stage {
 public:
  // An attachment of this encoding begins.
  void Reset(TransferEncoding encoding);
  // A stored line of the attachment, in pieces.
  void Take(std::string_view piece, bool lineEnds) override;
  void Finish() override;
  // After Finish: the decoded size.
  uint64_t size() const { return size_; }

 private:
  TransferEncoding encoding_ = TransferEncoding::kIdentity;
  Base64SizeCounter base64_;
  QuotedPrintablePieces quotedPrintable_;
  uint64_t size_ = 0;
  bool inLine_ = false;
  bool lineEndPending_ = false;  // the line before ended; it counts if a line follows
};

}  // namespace boxferry
