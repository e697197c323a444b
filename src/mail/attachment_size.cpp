#include "mail/attachment_size.h"

namespace boxferry {

void AttachmentSize::Reset(TransferEncoding encoding) {
  encoding_ = encoding;
  base64_.Reset();
  quotedPrintable_.Reset();
  size_ = 0;
  inLine_ = false;
  lineEndPending_ = false;
}

// The line end before a boundary belongs to the boundary, so a line end
// counts only once another line follows it.
void AttachmentSize::Take(std::string_view piece, bool lineEnds) {
  const bool first = !inLine_;
  inLine_ = !lineEnds;
  switch (encoding_) {
    case TransferEncoding::kBase64:
      base64_.Count(piece);
      return;
    case TransferEncoding::kQuotedPrintable:
      if (first && lineEndPending_) size_ += 2;
      if (first) lineEndPending_ = false;
      if (quotedPrintable_.Count(piece, lineEnds, size_) && lineEnds) lineEndPending_ = true;
      return;
    case TransferEncoding::kIdentity:
      if (first && lineEndPending_) size_ += 2;
      size_ += piece.size();
      lineEndPending_ = lineEnds;
      return;
  }
}

void AttachmentSize::Finish() {
  if (encoding_ == TransferEncoding::kBase64) size_ = base64_.Finish();
}

}  // namespace boxferry
