// One message of a mailbox read as MIME mail: its header unfolded, Subject and
// Date decoded for the memo title, and its body turned into text lines in
// code page 932, one line at a time (never a whole part in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/html_text.h"
#include "mail/mime_header.h"
#include "mail/transfer_decoding.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace boxferry {

// Where the decoded body lines go: code page 932 bytes, no line end.
class BodyLineSink {
 public:
  virtual void BodyLine(std::string_view line) = 0;

 protected:
  ~BodyLineSink() = default;
};

class MimeMessage {
 public:
  explicit MimeMessage(const CodePage& codePage);

  // Forgets the message before: a new header begins.
  void Begin();
  // A header line that is not blank, as read (no line end).
  void HeaderLine(std::string_view line);
  // The blank line that ends the header.
  void EndHeader();

  // After EndHeader: the whole Subject and Date lines for the memo title, in
  // code page 932 ("Subject: " + decoded text, "Date: 18 Aug 2000 ..."), or ""
  // when the header has none.
  const std::string& SubjectLine() const;
  const std::string& DateLine() const;

  // A body line as stored in the mailbox (never the terminator line "."). The
  // text lines it completes go to sink.
  void BodyLine(std::string_view line, BodyLineSink& sink);
  // The same in pieces, lineEnds on the last. What the line is (a boundary,
  // a line of a part's header or of a preamble) is told by its first piece,
  // which holds the line's start (LineReader: the whole line, or its first
  // 64 KiB), and only that piece is kept of such a line; text and attachment
  // lines are decoded piece by piece.
  void BodyPiece(std::string_view piece, bool lineEnds, BodyLineSink& sink);
  // The end of the body (the terminator line, or the end of the mailbox): the
  // rest of the text, then one line per attachment.
  void EndBody(BodyLineSink& sink);

 private:
  // The fields of a header that its body needs, values unfolded as written.
  struct MimeFields {
    std::string contentType;
    std::string transferEncoding;
    std::string disposition;
    bool hasContentType = false;
  };
  enum class Phase : uint8_t { kHeader, kBody, kDone };
  // The part now read: its lines are text, html, counted or skipped.
  enum class Leaf : uint8_t { kNone, kText, kHtml, kAttachment, kSkipped };
  enum class Section : uint8_t { kPreamble, kPartHeader, kPartBody, kEpilogue };
  // What a multipart/alternative has taken of its parts so far.
  enum class Choice : uint8_t { kNotAlternative, kNothing, kHeldHtml, kTaken };
  struct Multipart {
    std::string boundary;
    Section section = Section::kPreamble;
    Choice choice = Choice::kNotAlternative;
    bool digest = false;  // parts without Content-Type are message/rfc822
    // The preamble, one "\n" after each line, until a boundary shows that it
    // is one: a multipart whose boundary never comes gives it as its text.
    std::string preamble;
  };
  struct Attachment {
    std::string name;  // "" when the part names none
    std::string type;
    uint64_t size = 0;
  };
  class HtmlLines;

  void FieldLine(std::string_view line, bool messageHeader);
  void BeginEntity();
  void EndLeaf();
  void EndPart();
  void CloseInnermost();
  void HoldPreamble(std::string_view line);
  void PreambleAsText(std::string_view preamble);
  void FinishChoice(Multipart& multipart);
  bool BoundaryLine(std::string_view line);
  void LeafPiece(std::string_view piece, bool first, bool lineEnds);
  void IdentityText(std::string_view text, bool lineEnds);
  void DecodedText(std::string_view bytes);
  void EndTextLineWith(std::string_view bytes);
  void AppendToTextLine(std::string_view bytes);
  size_t TextLineCut() const;
  void TextLine(std::string_view bytes, bool lineEnd);
  void HtmlLine(std::string_view line);
  void Write(uint64_t part, std::string_view line);
  void FlushHeld();
  void DropHeld();
  void CountAttachment(std::string_view piece, bool first, bool lineEnds);
  void ListAttachment();
  void WriteAttachmentList();

  const CodePage& codePage_;
  Phase phase_ = Phase::kHeader;
  BodyLineSink* sink_ = nullptr;  // during BodyPiece and EndBody
  bool inLine_ = false;           // a stored line has begun and not ended
  bool leafLine_ = false;         // its pieces go to the leaf

  // The header: Subject and Date as whole lines, the MIME fields of the
  // message header and then of each part header in turn.
  std::string subject_;
  std::string date_;
  MimeFields fields_;
  std::string* unfolding_ = nullptr;  // the kept field a continuation extends
  std::string subjectLine_;
  std::string dateLine_;

  // The open multiparts, innermost last; the leaf is a part of the innermost
  // one, or the whole message when there is none.
  std::vector<Multipart> multiparts_;
  Leaf leaf_ = Leaf::kNone;
  TransferEncoding encoding_ = TransferEncoding::kIdentity;
  Charset charset_ = Charset::kUnlabelled;
  std::optional<Cp932Converter> converter_;
  Base64Decoder base64_;
  QuotedPrintablePieces quotedPrintable_;
  std::string decoded_;    // of one mailbox line
  std::string textLine_;   // a decoded line not yet ended
  bool afterCr_ = false;   // decoded text ended at a CR: an LF next is its line end
  std::string converted_;  // of one line
  HtmlText html_;
  Base64SizeCounter base64Size_;
  uint64_t attachmentSize_ = 0;
  bool lineEndPending_ = false;  // the line before ended; it counts if a line follows
  Attachment attachment_;

  // Text parts are numbered so that a blank line goes between two of them.
  uint64_t partCount_ = 0;
  uint64_t textPart_ = 0;  // the number of the text part now read
  uint64_t lastWrittenPart_ = 0;
  // The html part of an alternative, held as text lines until a text/plain
  // part replaces it or the alternative ends.
  bool holdingHtml_ = false;
  uint64_t heldPart_ = 0;
  std::string held_;
  std::vector<size_t> heldLineEnds_;

  std::vector<Attachment> attachments_;
  uint64_t unlistedAttachments_ = 0;
  size_t preambleBytes_ = 0;  // held by all open multiparts together
};

}  // namespace boxferry
