/*
 * Decodes each piece into the reused decoded_ by the encoding that Reset set and hands it to
 * next_, until Finish adds base64's last bytes and ends the next stage.
 */
#include "mail/transfer_stage.h"

#include "mail/release.h"

namespace boxferry {

namespace {

// A mailbox line of base64 is decoded this much at a time.
constexpr size_t kBase64Slice = 64 * 1024;

}  // namespace

void TransferStage::Reset(TransferEncoding encoding) {
  encoding_ = encoding;
  base64_.Reset();
  quotedPrintable_.Reset();
}

void TransferStage::Take(std::string_view piece, bool lineEnds) {
  switch (encoding_) {
    case TransferEncoding::kIdentity:
      next_.Take(piece, lineEnds);
      return;
    case TransferEncoding::kBase64:
      // Slices keep decoded_ near 48 KB however long the line; base64_ carries a group cut between
      // them.
      for (size_t pos = 0; pos < piece.size(); pos += kBase64Slice) {
        decoded_.clear();
        base64_.Decode(piece.substr(pos, kBase64Slice), decoded_);
        next_.Take(decoded_, false);
      }
      return;
    case TransferEncoding::kQuotedPrintable:
      decoded_.clear();
      // A soft break adds nothing: "a=" gives "a", but "a" gives "a" and CR LF.
      if (quotedPrintable_.Decode(piece, lineEnds, decoded_) && lineEnds) decoded_.append("\r\n");
      next_.Take(decoded_, false);
      return;
  }
}

void TransferStage::Finish() {
  if (encoding_ == TransferEncoding::kBase64) {
    decoded_.clear();
    base64_.Finish(decoded_);
    next_.Take(decoded_, false);
  }
  quotedPrintable_.Reset();
  ReleaseIfLarge(decoded_);
  next_.Finish();
}

}  // namespace boxferry
