#include "mail/mime_message.h"

#include <algorithm>
#include <utility>

#include "text/ascii.h"

namespace boxferry {

namespace {

// A multipart nested deeper than this is listed as one attachment.
constexpr size_t kMaxMultipartDepth = 256;
// Preambles held beyond this (all open multiparts together) are cut.
constexpr size_t kMaxPreambleBytes = 1024 * 1024;
// Beyond this many, attachments are counted rather than listed one by one.
constexpr size_t kMaxListedAttachments = 1000;
constexpr size_t kMaxAttachmentName = 1024;
constexpr size_t kMaxAttachmentType = 256;

// The line that ends a part's header: white space only.
bool IsBlank(std::string_view line) { return std::all_of(line.begin(), line.end(), IsSpaceOrTab); }

// A character that may stand in a boundary (RFC 2046 bcharsnospace).
bool IsBoundaryChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) ||
         std::string_view("'()+_,-./:=?").find(c) != std::string_view::npos;
}

// "--" boundary, "--" boundary "--" for the close (RFC 2046). The boundary
// has to start the line, but the whole line need not match it (RFC 2046
// 5.1.1): with exact, only white space may follow it; otherwise any text
// that could not continue a longer boundary, so that "--b2" never ends the
// parts of a multipart inside whose boundary is "b25". line begins with "--".
bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool exact, bool& close) {
  if (line.size() < 2 + boundary.size() || line.substr(2, boundary.size()) != boundary) {
    return false;
  }
  std::string_view rest = line.substr(2 + boundary.size());
  close = rest.size() >= 2 && rest[0] == '-' && rest[1] == '-';
  if (close) rest.remove_prefix(2);
  if (exact) return IsBlank(rest);
  return close || rest.empty() || !IsBoundaryChar(rest[0]);
}

// At most max bytes of code page 932 text, never half a character.
std::string CutCodePage932(std::string_view text, size_t max) {
  if (text.size() < max) return std::string(text);
  return std::string(text.substr(0, WholeCharacterBytes932(text.substr(0, max))));
}

}  // namespace

MimeMessage::MimeMessage(const CodePage& codePage, Stage& text, MemoryBudget& budget)
    : codePage_(codePage), text_(text), budget_(budget) {}

void MimeMessage::Begin(const MimeFields& message) {
  intake_ = Intake::kBody;
  inLine_ = false;
  leafLine_ = false;
  partFields_.Reset();
  partStray_.Drop();
  multiparts_.clear();
  GiveBytes(taken_);
  leaf_ = Leaf::kNone;
  leafStage_ = nullptr;
  shown_.Reset();
  html_.Reset();
  partCount_ = 0;
  attachments_.clear();
  unlistedAttachments_ = 0;
  preambleBytes_ = 0;
  BeginEntity(message);
}

void MimeMessage::Take(std::string_view piece, bool lineEnds) {
  // One test on the way of every piece: no body, or a stray line held.
  if (intake_ != Intake::kBody) [[unlikely]] {
    if (!TakeOutsideBody(piece, lineEnds)) return;
  }
  const bool first = !inLine_;
  inLine_ = !lineEnds;
  if (!first) {
    if (leafLine_ && leafStage_) leafStage_->Take(piece, lineEnds);
    return;
  }
  leafLine_ = false;
  const std::string_view line = piece;
  while (!multiparts_.empty()) {
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-' && BoundaryLine(line)) return;
    Multipart& innermost = multiparts_.back();
    if (innermost.section == Section::kPreamble) {
      HoldPreamble(line, lineEnds);
      return;
    }
    if (innermost.section == Section::kEpilogue) return;
    if (innermost.section == Section::kPartBody) break;
    // A part's header, framed as the message's: a field or a continuation
    // line goes on with it; an empty line ends it; a line that is neither is
    // held until the next line tells whether it begins the part's body.
    if (partFields_.Line(line)) return;
    if (!line.empty() && partStray_.Hold({line, true, lineEnds})) {
      intake_ = Intake::kStray;
      return;
    }
    innermost.section = Section::kPartBody;
    BeginEntity(partFields_.mime());
    if (line.empty()) return;
  }
  leafLine_ = true;
  if (leafStage_) leafStage_->Take(line, lineEnds);
}

void MimeMessage::Finish() {
  if (intake_ == Intake::kStray) EndPartHeaderBeforeStray();
  if (intake_ == Intake::kBody) {
    while (!multiparts_.empty()) CloseInnermost();
    EndLeaf();
    WriteAttachmentList();
    intake_ = Intake::kNone;
  }
  text_.Finish();
}

// A piece that comes outside a body, or while a part header holds a stray
// line: true when it goes on as a piece of the body, the stray line having
// begun the part's body. A piece taken as more of the held lines, or as a
// field that passes them over, goes no further; a boundary line is never
// taken for a field.
bool MimeMessage::TakeOutsideBody(std::string_view piece, bool lineEnds) {
  if (intake_ == Intake::kNone) return false;
  const LinePiece line{piece, !inLine_, lineEnds};
  if (StrayHeaderLines::Continues(line)) {
    if (partStray_.Hold(line)) {
      inLine_ = !lineEnds;
      return false;
    }
  } else if (!piece.starts_with("--") && partFields_.Line(piece)) {
    partStray_.Drop();
    intake_ = Intake::kBody;
    inLine_ = !lineEnds;
    return false;
  }
  EndPartHeaderBeforeStray();
  return true;
}

// The held stray line and the lines under it begin the part's body.
void MimeMessage::EndPartHeaderBeforeStray() {
  intake_ = Intake::kBody;
  multiparts_.back().section = Section::kPartBody;
  BeginEntity(partFields_.mime());
  inLine_ = false;
  partStray_.Replay([this](const LinePiece& held) { Take(held.bytes, held.last); });
}

// ---------------------------------------------------------------- structure

// What a header's fields make of its entity: the message, or a part of the
// innermost multipart (parent).
MimeMessage::Entity MimeMessage::ReadEntity(const MimeFields& fields,
                                            const Multipart* parent) const {
  Entity entity;
  if (fields.hasContentType) {
    entity.type = ParseContentType(codePage_, fields.contentType);
  } else if (parent && parent->digest) {
    entity.type.type = "message";
    entity.type.subtype = "rfc822";
  }
  if (!fields.disposition.empty()) {
    entity.disposition = ParseContentDisposition(codePage_, fields.disposition);
  }
  const MediaType& type = entity.type;
  const bool multipart = type.IsMultipart() && !type.boundary.empty();
  entity.nested = multipart && multiparts_.size() < kMaxMultipartDepth &&
                  type.boundary.size() <= budget_.Room();
  if (entity.nested) {
    entity.leaf = Leaf::kNone;
  } else if (type.IsMultipart() && !multipart) {
    // No boundary to find its parts by: the body is read as it stands.
    entity.plain = true;
  } else if (multipart || entity.disposition.attachment || type.type != "text") {
    entity.leaf = Leaf::kAttachment;
  } else if (type.subtype == "html") {
    entity.leaf = Leaf::kHtml;
  } else {
    entity.plain = type.subtype == "plain";
  }
  return entity;
}

// The parts of an alternative: the first is taken, but for html (or a
// multipart/related, which holds the html and what it shows), which is held
// until a plain text part replaces it or the alternative ends.
void MimeMessage::ChooseInAlternative(Multipart& parent, Entity& entity) {
  switch (parent.choice) {
    case Choice::kNotAlternative:
      return;
    case Choice::kNothing: {
      const bool hold =
          !shown_.HeldOverflowed() &&
          (entity.leaf == Leaf::kHtml || (entity.nested && entity.type.subtype == "related"));
      parent.choice = hold ? Choice::kHeldHtml : Choice::kTaken;
      if (hold) {
        shown_.Hold();
        parent.listedBefore = attachments_.size();
        parent.unlistedBefore = unlistedAttachments_;
      }
      return;
    }
    case Choice::kHeldHtml:
      if (entity.plain) {
        shown_.DropHeld();
        DropAttachmentsFrom(parent.listedBefore);
        unlistedAttachments_ = parent.unlistedBefore;
        parent.choice = Choice::kTaken;
      } else {
        entity.leaf = Leaf::kSkipped;
      }
      return;
    case Choice::kTaken:
      entity.leaf = Leaf::kSkipped;
      return;
  }
}

// The entity whose header held fields begins.
void MimeMessage::BeginEntity(const MimeFields& fields) {
  Multipart* const parent = multiparts_.empty() ? nullptr : &multiparts_.back();
  Entity entity = ReadEntity(fields, parent);
  const TransferEncoding encoding = ParseTransferEncoding(fields.transferEncoding);
  if (parent) ChooseInAlternative(*parent, entity);
  leaf_ = entity.leaf;
  leafStage_ = nullptr;
  if (entity.nested && entity.leaf != Leaf::kSkipped) {
    Multipart inner;
    inner.boundary = std::move(entity.type.boundary);
    TakeBytes(inner.boundary.size());
    if (entity.type.subtype == "alternative") inner.choice = Choice::kNothing;
    inner.digest = entity.type.subtype == "digest";
    multiparts_.push_back(std::move(inner));
    return;
  }
  if (entity.leaf == Leaf::kAttachment) {
    // The disposition's file name first, as mail programs save the part by it.
    const std::string& name =
        !entity.disposition.filename.empty() ? entity.disposition.filename : entity.type.name;
    attachment_.name = CutCodePage932(name, kMaxAttachmentName);
    attachment_.type = entity.type.type + "/" + entity.type.subtype;
    attachment_.type.resize(std::min(attachment_.type.size(), kMaxAttachmentType));
    attachmentSize_.Reset(encoding);
    leafStage_ = &attachmentSize_;
  } else if (entity.leaf == Leaf::kText || entity.leaf == Leaf::kHtml) {
    BeginText(entity.leaf, CharsetFromLabel(entity.type.charset).value_or(Charset::kUnlabelled),
              encoding);
  }
}

// A shown part begins: its chain is set for its encoding and charset.
Stage& MimeMessage::PartChains::Begin(Charset charset, TransferEncoding encoding,
                                      bool cutEndsLine) {
  if (LineEndsAreBytes(charset)) {
    decoder_.Reset(encoding);
    lines_.Reset(charset, cutEndsLine);
    charset_.Reset(charset);
    return decoder_;
  }
  // The splitter after the conversion reads code page 932.
  wideDecoder_.Reset(encoding);
  wideLines_.Reset(Charset::kShiftJis, cutEndsLine);
  wideCharset_.Reset(charset);
  return wideDecoder_;
}

void MimeMessage::BeginText(Leaf leaf, Charset charset, TransferEncoding encoding) {
  leaf_ = leaf;
  shown_.BeginPart(++partCount_);
  if (leaf == Leaf::kText) {
    leafStage_ = &textChains_.Begin(charset, encoding, true);
  } else {
    leafStage_ = &htmlChains_.Begin(charset, encoding, false);
    html_.Reset();
  }
}

// The leaf ends: the rest of its text, or its attachment line.
void MimeMessage::EndLeaf() {
  if (leafStage_) leafStage_->Finish();
  if (leaf_ == Leaf::kText || leaf_ == Leaf::kHtml) {
    // Held lines that grew too large were taken: so are the alternatives
    // that held them, whatever follows.
    if (shown_.HeldOverflowed()) {
      for (Multipart& multipart : multiparts_) {
        if (multipart.choice == Choice::kHeldHtml) multipart.choice = Choice::kTaken;
      }
    }
  } else if (leaf_ == Leaf::kAttachment) {
    ListAttachment();
  }
  leaf_ = Leaf::kNone;
  leafStage_ = nullptr;
}

// The part now read in the innermost multipart ends.
void MimeMessage::EndPart() {
  if (multiparts_.back().section == Section::kPartHeader) {
    // A header that never ended: a part with no body.
    const size_t depth = multiparts_.size();
    BeginEntity(partFields_.mime());
    if (multiparts_.size() > depth) {
      GiveBytes(multiparts_.back().boundary.size());
      multiparts_.pop_back();
    }
  }
  EndLeaf();
}

void MimeMessage::CloseInnermost() {
  EndPart();
  Multipart& innermost = multiparts_.back();
  FinishChoice(innermost);
  // No boundary ever came: what looked like a preamble is the body's text.
  const std::string preamble = std::move(innermost.preamble);
  const bool noParts = innermost.section == Section::kPreamble;
  preambleBytes_ -= std::min(preambleBytes_, preamble.size());
  GiveBytes(preamble.size() + innermost.boundary.size());
  multiparts_.pop_back();
  if (noParts && !preamble.empty()) {
    PreambleAsText(preamble);
    EndLeaf();
  }
}

// A line before the first boundary: held, in case the boundary never comes
// and the body is text after all. Once more is held than the bound allows,
// the body shows as text from here on, the held lines first, without
// waiting for a boundary; one that still comes begins its parts after it.
void MimeMessage::HoldPreamble(std::string_view line, bool lineEnds) {
  Multipart& innermost = multiparts_.back();
  if (!innermost.preambleShown) {
    const size_t room = kMaxPreambleBytes - std::min(preambleBytes_, kMaxPreambleBytes);
    if (line.size() + 1 <= room && TakeBytes(line.size() + 1)) {
      innermost.preamble.append(line).push_back('\n');
      preambleBytes_ += line.size() + 1;
      return;
    }
    innermost.preambleShown = true;
    const std::string preamble = std::move(innermost.preamble);
    std::string().swap(innermost.preamble);
    preambleBytes_ -= std::min(preambleBytes_, preamble.size());
    GiveBytes(preamble.size());
    PreambleAsText(preamble);
  }
  leafLine_ = true;
  leafStage_->Take(line, lineEnds);
}

// Held preamble lines as a text part of their own, as stored: unlabelled, so
// code page 932 text and JIS escapes both come out readable. The part stays
// open for what follows.
void MimeMessage::PreambleAsText(std::string_view preamble) {
  BeginText(Leaf::kText, Charset::kUnlabelled, TransferEncoding::kIdentity);
  size_t start = 0;
  for (size_t end; (end = preamble.find('\n', start)) != std::string_view::npos; start = end + 1) {
    leafStage_->Take(preamble.substr(start, end - start), true);
  }
}

void MimeMessage::FinishChoice(Multipart& multipart) {
  if (multipart.choice != Choice::kHeldHtml) return;
  shown_.WriteHeld();
  multipart.choice = Choice::kTaken;
}

// Whether line is a boundary of an open multipart, and if so what it ends
// and begins. The innermost boundary is tried first; an outer one closes the
// multiparts inside it too. A line that is exactly a boundary is taken as
// that one before any line is taken by its start, so that a boundary which
// begins with another still finds its own lines.
bool MimeMessage::BoundaryLine(std::string_view line) {
  const size_t level = BoundaryLevel(line, true);
  return level != kNoLevel || BoundaryLevel(line, false) != kNoLevel;
}

// The level of the open multipart whose boundary line is, begun or ended
// there; kNoLevel when none.
size_t MimeMessage::BoundaryLevel(std::string_view line, bool exact) {
  for (size_t level = multiparts_.size(); level-- > 0;) {
    bool close = false;
    if (multiparts_[level].section == Section::kEpilogue ||
        !IsBoundaryLine(line, multiparts_[level].boundary, exact, close)) {
      continue;
    }
    while (multiparts_.size() > level + 1) CloseInnermost();
    EndPart();
    Multipart& multipart = multiparts_.back();
    preambleBytes_ -= std::min(preambleBytes_, multipart.preamble.size());
    GiveBytes(multipart.preamble.size());
    std::string().swap(multipart.preamble);
    if (close) {
      FinishChoice(multipart);
      multipart.section = Section::kEpilogue;
    } else {
      multipart.section = Section::kPartHeader;
      partFields_.Reset();
    }
    return level;
  }
  return kNoLevel;
}

// ---------------------------------------------------------------- attachments

void MimeMessage::ListAttachment() {
  Attachment attachment{std::move(attachment_.name), std::move(attachment_.type),
                        attachmentSize_.size()};
  if (attachments_.size() < kMaxListedAttachments && TakeBytes(Cost(attachment))) {
    attachments_.push_back(std::move(attachment));
  } else {
    ++unlistedAttachments_;
  }
  attachment_ = {};
}

void MimeMessage::DropAttachmentsFrom(size_t listed) {
  for (size_t i = listed; i < attachments_.size(); ++i) GiveBytes(Cost(attachments_[i]));
  attachments_.resize(listed);
}

size_t MimeMessage::Cost(const Attachment& attachment) {
  return sizeof(Attachment) + attachment.name.size() + attachment.type.size();
}

bool MimeMessage::TakeBytes(size_t bytes) {
  if (!budget_.Take(bytes)) return false;
  taken_ += bytes;
  return true;
}

void MimeMessage::GiveBytes(size_t bytes) {
  bytes = std::min(bytes, taken_);
  budget_.Give(bytes);
  taken_ -= bytes;
}

// "[添付] NAME (TYPE, N バイト)", one line for each attachment.
void MimeMessage::WriteAttachmentList() {
  if (attachments_.empty()) return;
  const std::string mark = codePage_.FromUnicode(u"[添付] ");
  const std::string unnamed = codePage_.FromUnicode(u"名前なし");
  const std::string bytes = codePage_.FromUnicode(u" バイト)");
  std::string line;
  for (const Attachment& attachment : attachments_) {
    line = mark;
    line += attachment.name.empty() ? unnamed : attachment.name;
    line += " (";
    line += attachment.type;
    line += ", ";
    line += std::to_string(attachment.size);
    line += bytes;
    // A name may hold control characters, a line end among them, once
    // decoded; they are below 0x40, so never part of a double-byte character.
    std::replace_if(
        line.begin(), line.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
    text_.Take(line, true);
  }
  if (unlistedAttachments_ != 0) {
    text_.Take(mark + codePage_.FromUnicode(u"ほか ") + std::to_string(unlistedAttachments_) +
                   codePage_.FromUnicode(u" 件"),
               true);
  }
}

}  // namespace boxferry
