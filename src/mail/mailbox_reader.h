// The messages of a Becky! mailbox, from its lines: the rules of a message
// in a mailbox have their one place here. A message is its header lines, the
// line of spaces (or the empty line) that ends them, and its body lines up
// to a terminator line, which holds one dot and spaces only; the mailbox may
// end without one. Stored mail goes on as its lines stand; read as MIME
// mail, a byte order mark before the header goes, the header is framed as
// mail readers frame it (MimeHeaderPiece), a body line that starts with two
// dots loses one (dot-stuffing undone), header fields are unfolded, the
// title lines decoded, and the body goes through the MIME structure reader
// before it reaches the text stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/header_fields.h"
#include "mail/line_reader.h"
#include "mail/memory_budget.h"
#include "mail/mime_message.h"
#include "mail/stage.h"
#include "mail/stray_header_lines.h"
#include "text/codepage.h"

namespace boxferry {

// What the reader tells the run, message by message.
class MailboxEvents {
 public:
  // A header has ended. subjectLine and dateLine are the whole title lines
  // in code page 932 ("Subject: ...", "Date: ..."), or "" when the header
  // has none. The message's text follows, to the text stage.
  virtual void BodyBegins(std::string_view subjectLine, std::string_view dateLine) = 0;
  // The message has ended: its terminator line, or the end of the mailbox.
  // Its text has been handed on and the text stage has finished.
  virtual void MessageEnds() = 0;

 protected:
  ~MailboxEvents() = default;
};

// The title lines of MIME mail as the reader gives them: the subject's
// encoded words decoded, the date in one form. Throws only std::bad_alloc.
void DecodeTitleLines(const CodePage& codePage, std::string& subjectLine, std::string& dateLine);

class MailboxReader {
 public:
  enum class Reading : uint8_t { kStored, kMime };
  // kAsSent: MIME mail's title lines go to BodyBegins as the header has
  // them, for the receiver to decode with DecodeTitleLines where it likes.
  enum class Titles : uint8_t { kDecoded, kAsSent };

  // The text of each message goes to text in lines (code page 932 bytes);
  // reading a message as MIME mail holds at most budgetBytes beyond the
  // fixed buffers of its stages. Throws only std::bad_alloc.
  MailboxReader(Reading reading, const CodePage& codePage, MailboxEvents& events, Stage& text,
                Titles titles = Titles::kDecoded, size_t budgetBytes = MemoryBudget::kBytes);

  // The mailbox's next line piece, as LineReader gives it.
  void Take(const LinePiece& piece);
  // The end of the mailbox: a last message without a terminator line still
  // ends.
  void Finish();
  // Read as stored, from BodyBegins to the message's end: whether its header
  // shows MIME encoding, which only reading it as MIME mail decodes.
  bool StoredEncoded() const { return storedEncoded_; }

 private:
  void HeaderPiece(const LinePiece& piece);
  void MimeHeaderPiece(const LinePiece& piece);
  void AfterStrayPiece(const LinePiece& piece);
  void EndHeaderBeforeStray();
  void EndHeader();
  void StoredBodyPiece(const LinePiece& piece);
  void FirstBodyPiece(std::string_view bytes, bool last);
  void BodyPiece(std::string_view bytes, bool last);
  void EndMessage();

  const CodePage& codePage_;
  MailboxEvents& events_;
  const bool mime_;
  const bool decodeTitles_;
  MemoryBudget budget_;                   // of one message read as MIME mail
  StrayHeaderLines stray_{budget_};       // of its header
  std::optional<MimeMessage> structure_;  // when read as MIME mail
  Stage& body_;                           // the text stage, or the structure reader
  HeaderFields fields_;
  bool inBody_ = false;
  bool storedEncoded_ = false;
  uint64_t headerLines_ = 0;   // of MIME mail, read so far
  bool messageStarts_ = true;  // no line of the message has come yet
  // A header line so far: only spaces, its first piece this long.
  bool headerSpaces_ = false;
  size_t headerStart_ = 0;
  // A body line's first piece of spaces and perhaps a dot, and what came
  // after it.
  bool holding_ = false;
  std::string lineStart_;
  struct HeldStart {
    bool dot = false;            // the line has a dot so far
    bool dotAfterStart = false;  // and it came after the first piece
    uint64_t spacesBeforeDot = 0;
    uint64_t spacesAfterDot = 0;
  } held_;
};

}  // namespace boxferry
