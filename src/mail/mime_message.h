// The MIME structure of one message, as its body streams by: the part
// headers and boundaries of multipart bodies, which parts are shown (the
// text parts; of an alternative, the plain text before the html), and a line
// for each attachment. The text of a shown part goes through its own chain
// of stages: transfer decoding, line splitting, charset conversion, html to
// text for html, the joining of parts; an attachment's lines are only
// counted. Never a whole part in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/attachment_size.h"
#include "mail/charset_stage.h"
#include "mail/header_fields.h"
#include "mail/html_text.h"
#include "mail/line_splitter.h"
#include "mail/memory_budget.h"
#include "mail/shown_parts.h"
#include "mail/stage.h"
#include "mail/stray_header_lines.h"
#include "mail/transfer_stage.h"
#include "text/codepage.h"

namespace boxferry {

class MimeMessage final : public Stage {
 public:
  // The message's text lines (code page 932 bytes) go to text; what it
  // holds comes out of budget.
  MimeMessage(const CodePage& codePage, Stage& text, MemoryBudget& budget);
  MimeMessage(const MimeMessage&) = delete;
  MimeMessage& operator=(const MimeMessage&) = delete;

  // A message begins whose header held these fields; the one before is
  // forgotten.
  void Begin(const MimeFields& message);
  // A body line as read from the mailbox (dot-stuffing undone), in pieces.
  // What the line is (a boundary, a line of a part's header or of a
  // preamble) is told by its first piece, which holds the line's start
  // (LineReader: the whole line, or its first 64 KiB), and only that piece
  // is kept of such a line; text and attachment lines go on piece by piece.
  void Take(std::string_view piece, bool lineEnds) override;
  // The end of the body: the rest of the text, then one line per
  // attachment; then text finishes.
  void Finish() override;

 private:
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
    // The attachments listed when an alternative began to hold a part: a
    // plain text part that replaces it drops those listed since.
    size_t listedBefore = 0;
    uint64_t unlistedBefore = 0;
    // The preamble, one "\n" after each line, until a boundary shows that it
    // is one: a multipart whose boundary never comes gives it as its text.
    std::string preamble;
    bool preambleShown = false;  // it grew past the bound and shows as text
  };
  struct Attachment {
    std::string name;  // "" when the part names none
    std::string type;
    uint64_t size = 0;
  };
  // What an entity's header makes of it.
  struct Entity {
    MediaType type;
    Disposition disposition;
    Leaf leaf = Leaf::kText;
    bool nested = false;  // a multipart whose parts are read
    bool plain = false;   // text/plain, or a body read as it stands
  };

  bool TakeOutsideBody(std::string_view piece, bool lineEnds);
  void EndPartHeaderBeforeStray();
  Entity ReadEntity(const MimeFields& fields, const Multipart* parent) const;
  void ChooseInAlternative(Multipart& parent, Entity& entity);
  void BeginEntity(const MimeFields& fields);
  void BeginLeaf(Leaf leaf, const Entity& entity, bool hold);
  void BeginText(Leaf leaf, Charset charset, TransferEncoding encoding);
  void EndLeaf();
  void EndPart();
  void CloseInnermost();
  void HoldPreamble(std::string_view line, bool lineEnds);
  void PreambleAsText(std::string_view preamble);
  void FinishChoice(Multipart& multipart);
  bool BoundaryLine(std::string_view line);
  static constexpr size_t kNoLevel = SIZE_MAX;
  size_t BoundaryLevel(std::string_view line, bool exact);
  void ListAttachment();
  void DropAttachmentsFrom(size_t listed);
  bool TakeBytes(size_t bytes);
  void GiveBytes(size_t bytes);
  static size_t Cost(const Attachment& attachment);
  void WriteAttachmentList();

  const CodePage& codePage_;
  Stage& text_;
  // What the pieces given are: none of a body, a body's, or a body's while
  // a part header holds a stray line (partStray_).
  enum class Intake : uint8_t { kNone, kBody, kStray };
  Intake intake_ = Intake::kNone;
  bool inLine_ = false;    // a stored line has begun and not ended
  bool leafLine_ = false;  // its pieces go to the leaf

  // The header of the part now read, once a boundary has begun it.
  MemoryBudget& budget_;
  size_t taken_ = 0;  // from budget_ for boundaries, the preamble and attachments
  HeaderFields partFields_{HeaderFields::Kind::kMimePart, &budget_};
  StrayHeaderLines partStray_{budget_};

  // The open multiparts, innermost last; the leaf is a part of the innermost
  // one, or the whole message when there is none.
  std::vector<Multipart> multiparts_;
  Leaf leaf_ = Leaf::kNone;
  Stage* leafStage_ = nullptr;  // where the leaf's lines go, if anywhere

  // The stages from a part's transfer decoding to next, last stage first.
  // A charset whose line ends are not single bytes (UTF-16) is converted
  // before its lines are split: its chain splits code page 932.
  class PartChains {
   public:
    PartChains(const CodePage& codePage, Stage& next)
        : charset_(codePage, next), wideLines_(next), wideCharset_(codePage, wideLines_) {}
    // The first stage of the chain for a part of charset and encoding.
    Stage& Begin(Charset charset, TransferEncoding encoding, bool cutEndsLine);

   private:
    CharsetStage charset_;
    LineSplitter lines_{charset_};
    TransferStage decoder_{lines_};
    LineSplitter wideLines_;
    CharsetStage wideCharset_;
    TransferStage wideDecoder_{wideCharset_};
  };

  // The chains of a plain text part and of an html part.
  ShownParts shown_{text_, budget_};
  PartChains textChains_{codePage_, shown_};
  HtmlText html_{codePage_, shown_};
  PartChains htmlChains_{codePage_, html_};
  AttachmentSize attachmentSize_;

  // Text parts are numbered so that a blank line goes between two of them.
  uint64_t partCount_ = 0;
  Attachment attachment_;
  std::vector<Attachment> attachments_;
  uint64_t unlistedAttachments_ = 0;
  size_t preambleBytes_ = 0;  // held by all open multiparts together
};

}  // namespace boxferry
