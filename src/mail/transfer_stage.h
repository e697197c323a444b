// The first stage of a text part: its stored lines, transfer decoded. Base64
// and quoted-printable give bytes whose line breaks (CR LF, LF or CR) are
// bytes among the rest; identity text gives its lines as they came.
#pragma once

#include <string>
#include <string_view>

#include "mail/mime_header.h"
#include "mail/stage.h"
#include "mail/transfer_codecs.h"

namespace boxferry {

class TransferStage final : public Stage {
 public:
  explicit TransferStage(Stage& next) : next_(next) {}

  // A part of this encoding begins.
  void Reset(TransferEncoding encoding);
  // A stored line of the part, in pieces.
  void Take(std::string_view piece, bool lineEnds) override;
  void Finish() override;

 private:
  Stage& next_;
  TransferEncoding encoding_ = TransferEncoding::kIdentity;
  Base64Decoder base64_;
  QuotedPrintablePieces quotedPrintable_;
  std::string decoded_;  // of one mailbox line
};

}  // namespace boxferry
