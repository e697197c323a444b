#include "mail/mime_message.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/ascii.h"

namespace boxferry {

namespace {

// A kept header field longer than this is cut: no Content-Type or title
// needs more (each header line comes as its first 64 KiB at most, and an
// encoded subject folded over lines to 100 KB still fits whole), and a
// header of endless continuation lines stays small.
constexpr size_t kMaxFieldBytes = 1024 * 1024;
// A multipart nested deeper than this is listed as one attachment.
constexpr size_t kMaxMultipartDepth = 256;
// A decoded line longer than this is cut into several, so that a part without
// line ends never builds up in memory.
constexpr size_t kMaxTextLineBytes = 64 * 1024;
// Html held in an alternative beyond this is taken as it is, and written.
constexpr size_t kMaxHeldBytes = 1024 * 1024;
// Preambles held beyond this (all open multiparts together) are cut.
constexpr size_t kMaxPreambleBytes = 1024 * 1024;
// A mailbox line of base64 is decoded this much at a time.
constexpr size_t kBase64Slice = 64 * 1024;
// Beyond this many, attachments are counted rather than listed one by one.
constexpr size_t kMaxListedAttachments = 1000;
constexpr size_t kMaxAttachmentName = 1024;
constexpr size_t kMaxAttachmentType = 256;
// Buffers that grew past this for one large line are given back afterwards.
constexpr size_t kKeptBufferCapacity = 256 * 1024;

bool IsBlank(std::string_view line) { return std::all_of(line.begin(), line.end(), IsSpaceOrTab); }

// "--" boundary, "--" boundary "--" for the close, then only white space
// (RFC 2046). line begins with "--".
bool IsBoundaryLine(std::string_view line, std::string_view boundary, bool& close) {
  if (line.size() < 2 + boundary.size() || line.substr(2, boundary.size()) != boundary) {
    return false;
  }
  std::string_view rest = line.substr(2 + boundary.size());
  close = rest.size() >= 2 && rest[0] == '-' && rest[1] == '-';
  if (close) rest.remove_prefix(2);
  return IsBlank(rest);
}

// The first CR or LF in text from from on, or npos.
size_t FindLineBreak(std::string_view text, size_t from) {
  const char* const begin = text.data() + from;
  const size_t size = text.size() - from;
  const void* const lf = std::memchr(begin, '\n', size);
  const size_t beforeLf = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : size;
  const void* const cr = std::memchr(begin, '\r', beforeLf);
  if (cr) return from + static_cast<size_t>(static_cast<const char*>(cr) - begin);
  return lf ? from + beforeLf : std::string_view::npos;
}

// At most max bytes of code page 932 text, never half a character.
std::string CutCodePage932(std::string_view text, size_t max) {
  if (text.size() < max) return std::string(text);
  return std::string(text.substr(0, WholeCharacterBytes932(text.substr(0, max))));
}

// Gives back what a buffer grew to for one large line.
void ReleaseIfLarge(std::string& buffer) {
  if (buffer.capacity() > kKeptBufferCapacity) std::string().swap(buffer);
}

}  // namespace

// The lines of the html converter, to the memo or to the held lines.
class MimeMessage::HtmlLines final : public BodyLineSink {
 public:
  explicit HtmlLines(MimeMessage& message) : message_(message) {}
  void BodyLine(std::string_view line) override { message_.HtmlLine(line); }

 private:
  MimeMessage& message_;
};

MimeMessage::MimeMessage(const CodePage& codePage) : codePage_(codePage), html_(codePage) {}

void MimeMessage::Begin() {
  phase_ = Phase::kHeader;
  inLine_ = false;
  leafLine_ = false;
  quotedPrintable_.Reset();
  subject_.clear();
  date_.clear();
  fields_ = {};
  unfolding_ = nullptr;
  subjectLine_.clear();
  dateLine_.clear();
  multiparts_.clear();
  leaf_ = Leaf::kNone;
  converter_.reset();
  textLine_.clear();
  afterCr_ = false;
  html_.Reset();
  ReleaseIfLarge(decoded_);
  ReleaseIfLarge(converted_);
  partCount_ = 0;
  lastWrittenPart_ = 0;
  holdingHtml_ = false;
  DropHeld();
  attachments_.clear();
  unlistedAttachments_ = 0;
  preambleBytes_ = 0;
}

void MimeMessage::HeaderLine(std::string_view line) {
  if (phase_ == Phase::kHeader) FieldLine(line, true);
}

void MimeMessage::EndHeader() {
  if (phase_ != Phase::kHeader) return;
  subjectLine_.clear();
  if (!subject_.empty()) subjectLine_ = DecodeSubjectLine(codePage_, subject_);
  dateLine_.clear();
  if (!date_.empty()) dateLine_ = NormalizeDateLine(date_).value_or(date_);
  unfolding_ = nullptr;
  phase_ = Phase::kBody;
  BeginEntity();
}

const std::string& MimeMessage::SubjectLine() const { return subjectLine_; }
const std::string& MimeMessage::DateLine() const { return dateLine_; }

void MimeMessage::BodyLine(std::string_view line, BodyLineSink& sink) {
  BodyPiece(line, true, sink);
}

void MimeMessage::BodyPiece(std::string_view piece, bool lineEnds, BodyLineSink& sink) {
  if (phase_ != Phase::kBody) return;
  sink_ = &sink;
  const bool first = !inLine_;
  inLine_ = !lineEnds;
  if (!first) {
    if (leafLine_) LeafPiece(piece, false, lineEnds);
    return;
  }
  leafLine_ = false;
  std::string_view line = piece;
  if (line.size() >= 2 && line[0] == '.' && line[1] == '.') line.remove_prefix(1);
  if (!multiparts_.empty()) {
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-' && BoundaryLine(line)) return;
    Multipart& innermost = multiparts_.back();
    switch (innermost.section) {
      case Section::kPreamble:
        HoldPreamble(line);
        return;
      case Section::kEpilogue:
        return;
      case Section::kPartHeader:
        if (IsBlank(line)) {
          innermost.section = Section::kPartBody;
          BeginEntity();
        } else {
          FieldLine(line, false);
        }
        return;
      case Section::kPartBody:
        break;
    }
  }
  leafLine_ = true;
  LeafPiece(line, true, lineEnds);
}

void MimeMessage::EndBody(BodyLineSink& sink) {
  if (phase_ != Phase::kBody) return;
  sink_ = &sink;
  while (!multiparts_.empty()) CloseInnermost();
  EndLeaf();
  WriteAttachmentList();
  phase_ = Phase::kDone;
}

// ---------------------------------------------------------------- header

void MimeMessage::FieldLine(std::string_view line, bool messageHeader) {
  if (line.empty()) return;
  const auto append = [](std::string& field, std::string_view text) {
    field.append(text.substr(0, kMaxFieldBytes - std::min(field.size(), kMaxFieldBytes)));
  };
  if (IsSpaceOrTab(line[0])) {
    // Unfolding: the line break goes, the white space stays.
    if (unfolding_) append(*unfolding_, line);
    return;
  }
  unfolding_ = nullptr;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  std::string_view kept = line.substr(colon + 1);
  std::string* field = nullptr;
  // The title fields by their exact names, as the memo title matches them
  // without decoding too; the MIME fields in any letter case (RFC 2045).
  if (messageHeader && (name == "Subject" || name == "Date")) {
    field = name == "Subject" ? &subject_ : &date_;
    kept = line;
  } else {
    const std::string_view mimeName = name.substr(0, name.find_last_not_of(" \t") + 1);
    if (EqualsIgnoringAsciiCase(mimeName, "Content-Type")) {
      field = &fields_.contentType;
      fields_.hasContentType = true;
    } else if (EqualsIgnoringAsciiCase(mimeName, "Content-Transfer-Encoding")) {
      field = &fields_.transferEncoding;
    } else if (EqualsIgnoringAsciiCase(mimeName, "Content-Disposition")) {
      field = &fields_.disposition;
    }
  }
  if (!field) return;
  field->clear();
  append(*field, kept);
  unfolding_ = field;
}

// ---------------------------------------------------------------- structure

// The entity whose header fields_ holds begins: the message, or a part of the
// innermost multipart.
void MimeMessage::BeginEntity() {
  unfolding_ = nullptr;
  Multipart* const parent = multiparts_.empty() ? nullptr : &multiparts_.back();
  MediaType type;
  if (fields_.hasContentType) {
    type = ParseContentType(codePage_, fields_.contentType);
  } else if (parent && parent->digest) {
    type.type = "message";
    type.subtype = "rfc822";
  }
  const Disposition disposition = fields_.disposition.empty()
                                      ? Disposition{}
                                      : ParseContentDisposition(codePage_, fields_.disposition);
  encoding_ = ParseTransferEncoding(fields_.transferEncoding);
  quotedPrintable_.Reset();

  const bool multipart = type.IsMultipart() && !type.boundary.empty();
  const bool nested = multipart && multiparts_.size() < kMaxMultipartDepth;
  Leaf leaf = Leaf::kText;
  bool plain = false;
  if (nested) {
    leaf = Leaf::kNone;
  } else if (type.IsMultipart() && !multipart) {
    // No boundary to find its parts by: the body is read as it stands.
    plain = true;
  } else if (multipart || disposition.attachment || type.type != "text") {
    leaf = Leaf::kAttachment;
  } else if (type.subtype == "html") {
    leaf = Leaf::kHtml;
  } else {
    plain = type.subtype == "plain";
  }

  bool hold = false;
  if (parent && parent->choice != Choice::kNotAlternative) {
    switch (parent->choice) {
      case Choice::kNothing:
        hold = leaf == Leaf::kHtml;
        parent->choice = hold ? Choice::kHeldHtml : Choice::kTaken;
        break;
      case Choice::kHeldHtml:
        if (plain) {
          DropHeld();
          parent->choice = Choice::kTaken;
        } else {
          leaf = Leaf::kSkipped;
        }
        break;
      default:
        leaf = Leaf::kSkipped;
        break;
    }
  }

  leaf_ = leaf;
  if (nested && leaf != Leaf::kSkipped) {
    Multipart inner;
    inner.boundary = std::move(type.boundary);
    if (type.subtype == "alternative") inner.choice = Choice::kNothing;
    inner.digest = type.subtype == "digest";
    multiparts_.push_back(std::move(inner));
    return;
  }
  if (leaf == Leaf::kAttachment) {
    // The disposition's file name first, as mail programs save the part by it.
    const std::string& name = !disposition.filename.empty() ? disposition.filename : type.name;
    attachment_.name = CutCodePage932(name, kMaxAttachmentName);
    attachment_.type = type.type + "/" + type.subtype;
    attachment_.type.resize(std::min(attachment_.type.size(), kMaxAttachmentType));
    attachmentSize_ = 0;
    lineEndPending_ = false;
    base64Size_.Reset();
  } else if (leaf == Leaf::kText || leaf == Leaf::kHtml) {
    textPart_ = ++partCount_;
    holdingHtml_ = hold;
    if (hold) heldPart_ = textPart_;
    charset_ = CharsetFromLabel(type.charset).value_or(Charset::kUnlabelled);
    converter_.emplace(codePage_, charset_);
    base64_.Reset();
    textLine_.clear();
    afterCr_ = false;
    html_.Reset();
  }
}

// The leaf ends: the rest of its text, or its attachment line.
void MimeMessage::EndLeaf() {
  if (leaf_ == Leaf::kText || leaf_ == Leaf::kHtml) {
    if (encoding_ == TransferEncoding::kBase64) {
      decoded_.clear();
      base64_.Finish(decoded_);
      DecodedText(decoded_);
    }
    // A last line without a line end.
    if (!textLine_.empty()) TextLine(textLine_, false);
    textLine_.clear();
    afterCr_ = false;
    if (leaf_ == Leaf::kHtml) {
      HtmlLines lines(*this);
      html_.Finish(lines);
    }
    holdingHtml_ = false;
    ReleaseIfLarge(decoded_);
    ReleaseIfLarge(converted_);
  } else if (leaf_ == Leaf::kAttachment) {
    ListAttachment();
  }
  leaf_ = Leaf::kNone;
}

// The part now read in the innermost multipart ends.
void MimeMessage::EndPart() {
  if (multiparts_.back().section == Section::kPartHeader) {
    // A header that never ended: a part with no body.
    const size_t depth = multiparts_.size();
    BeginEntity();
    if (multiparts_.size() > depth) multiparts_.pop_back();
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
  multiparts_.pop_back();
  if (noParts && !preamble.empty()) PreambleAsText(preamble);
}

void MimeMessage::HoldPreamble(std::string_view line) {
  const size_t room = kMaxPreambleBytes - std::min(preambleBytes_, kMaxPreambleBytes);
  if (line.size() + 1 > room) return;
  multiparts_.back().preamble.append(line).push_back('\n');
  preambleBytes_ += line.size() + 1;
}

// Held preamble lines as a text part of their own, as stored: unlabelled, so
// code page 932 text and JIS escapes both come out readable.
void MimeMessage::PreambleAsText(std::string_view preamble) {
  leaf_ = Leaf::kText;
  encoding_ = TransferEncoding::kIdentity;
  textPart_ = ++partCount_;
  charset_ = Charset::kUnlabelled;
  converter_.emplace(codePage_, charset_);
  textLine_.clear();
  afterCr_ = false;
  size_t start = 0;
  for (size_t end; (end = preamble.find('\n', start)) != std::string_view::npos; start = end + 1) {
    IdentityText(preamble.substr(start, end - start), true);
  }
  EndLeaf();
}

void MimeMessage::FinishChoice(Multipart& multipart) {
  if (multipart.choice != Choice::kHeldHtml) return;
  FlushHeld();
  multipart.choice = Choice::kTaken;
}

// Whether line is a boundary of an open multipart, and if so what it ends
// and begins. The innermost boundary is tried first; an outer one closes the
// multiparts inside it too.
bool MimeMessage::BoundaryLine(std::string_view line) {
  for (size_t level = multiparts_.size(); level-- > 0;) {
    bool close = false;
    if (multiparts_[level].section == Section::kEpilogue ||
        !IsBoundaryLine(line, multiparts_[level].boundary, close)) {
      continue;
    }
    while (multiparts_.size() > level + 1) CloseInnermost();
    EndPart();
    Multipart& multipart = multiparts_.back();
    preambleBytes_ -= std::min(preambleBytes_, multipart.preamble.size());
    std::string().swap(multipart.preamble);
    if (close) {
      FinishChoice(multipart);
      multipart.section = Section::kEpilogue;
    } else {
      multipart.section = Section::kPartHeader;
      fields_ = {};
      unfolding_ = nullptr;
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- text

void MimeMessage::LeafPiece(std::string_view piece, bool first, bool lineEnds) {
  switch (leaf_) {
    case Leaf::kText:
    case Leaf::kHtml:
      break;
    case Leaf::kAttachment:
      CountAttachment(piece, first, lineEnds);
      return;
    default:
      return;
  }
  switch (encoding_) {
    case TransferEncoding::kIdentity:
      IdentityText(piece, lineEnds);
      return;
    case TransferEncoding::kBase64:
      for (size_t pos = 0; pos < piece.size(); pos += kBase64Slice) {
        decoded_.clear();
        base64_.Decode(piece.substr(pos, kBase64Slice), decoded_);
        DecodedText(decoded_);
      }
      return;
    case TransferEncoding::kQuotedPrintable:
      decoded_.clear();
      if (quotedPrintable_.Decode(piece, lineEnds, decoded_) && lineEnds) decoded_.append("\r\n");
      DecodedText(decoded_);
      return;
  }
}

// The mailbox line is a line; a lone LF in it ends one too (and a CR, which a
// mailbox line read by the conversion never holds).
void MimeMessage::IdentityText(std::string_view text, bool lineEnds) {
  size_t start = 0;
  for (size_t end; (end = FindLineBreak(text, start)) != std::string_view::npos;) {
    EndTextLineWith(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  if (lineEnds) {
    EndTextLineWith(text.substr(start));
  } else {
    AppendToTextLine(text.substr(start));
  }
}

// The text line held so far and bytes make a line that ends here.
void MimeMessage::EndTextLineWith(std::string_view bytes) {
  if (textLine_.empty() && bytes.size() <= kMaxTextLineBytes) {
    TextLine(bytes, true);
    return;
  }
  AppendToTextLine(bytes);
  TextLine(textLine_, true);
  textLine_.clear();
}

// Decoded bytes split into lines at CR LF, LF or CR, across the mailbox lines
// they came from.
void MimeMessage::DecodedText(std::string_view bytes) {
  size_t start = 0;
  if (afterCr_ && !bytes.empty()) {
    afterCr_ = false;
    if (bytes[0] == '\n') start = 1;
  }
  for (size_t end;
       start < bytes.size() && (end = FindLineBreak(bytes, start)) != std::string_view::npos;) {
    EndTextLineWith(bytes.substr(start, end - start));
    if (bytes[end] == '\r') {
      if (end + 1 == bytes.size()) {
        afterCr_ = true;
      } else if (bytes[end + 1] == '\n') {
        ++end;
      }
    }
    start = end + 1;
  }
  if (start < bytes.size()) AppendToTextLine(bytes.substr(start));
}

void MimeMessage::AppendToTextLine(std::string_view bytes) {
  while (textLine_.size() + bytes.size() > kMaxTextLineBytes) {
    const size_t room = kMaxTextLineBytes - textLine_.size();
    textLine_.append(bytes.substr(0, room));
    bytes.remove_prefix(room);
    const size_t cut = TextLineCut();
    TextLine(std::string_view(textLine_).substr(0, cut), false);
    textLine_.erase(0, cut);
  }
  textLine_.append(bytes);
}

// Where a full textLine_ is cut: after its last white space in the second
// half, else where no character of its charset is split, as far as that is
// cheap to know.
size_t MimeMessage::TextLineCut() const {
  const std::string_view line = textLine_;
  for (size_t i = line.size(); i > line.size() / 2; --i) {
    if (static_cast<unsigned char>(line[i - 1]) <= ' ') return i;
  }
  size_t cut = line.size();
  if (charset_ == Charset::kUtf8) {
    for (int back = 0; back < 3 && (static_cast<unsigned char>(line[cut - 1]) & 0xC0) == 0x80;
         ++back) {
      --cut;
    }
    if ((static_cast<unsigned char>(line[cut - 1]) & 0xC0) == 0xC0) --cut;
    return cut > line.size() / 2 ? cut : line.size();
  }
  if (charset_ == Charset::kShiftJis || charset_ == Charset::kUnlabelled) {
    return WholeCharacterBytes932(line);
  }
  return cut;
}

// One line of the part's text in its charset (lineEnd: a line end follows;
// otherwise a line cut short, or the last one): to the memo, or on to the
// html converter.
void MimeMessage::TextLine(std::string_view bytes, bool lineEnd) {
  std::string_view text = bytes;
  if (!converter_->PassesUnchanged(bytes)) {
    converted_.clear();
    converter_->Append(bytes, converted_);
    text = converted_;
  }
  if (leaf_ == Leaf::kText) {
    Write(textPart_, text);
    return;
  }
  HtmlLines lines(*this);
  html_.Append(text, lines);
  if (lineEnd) html_.SourceLineBreak(lines);
}

void MimeMessage::HtmlLine(std::string_view line) {
  if (!holdingHtml_) {
    Write(textPart_, line);
    return;
  }
  held_.append(line);
  heldLineEnds_.push_back(held_.size());
  if (held_.size() + heldLineEnds_.size() * sizeof(size_t) > kMaxHeldBytes) {
    // Too much to hold: the html is taken, whatever follows it.
    FlushHeld();
    holdingHtml_ = false;
    multiparts_.back().choice = Choice::kTaken;
  }
}

void MimeMessage::Write(uint64_t part, std::string_view line) {
  if (lastWrittenPart_ != 0 && lastWrittenPart_ != part) sink_->BodyLine({});
  lastWrittenPart_ = part;
  sink_->BodyLine(line);
}

void MimeMessage::FlushHeld() {
  size_t begin = 0;
  for (const size_t end : heldLineEnds_) {
    Write(heldPart_, std::string_view(held_).substr(begin, end - begin));
    begin = end;
  }
  DropHeld();
}

void MimeMessage::DropHeld() {
  held_.clear();
  heldLineEnds_.clear();
  ReleaseIfLarge(held_);
  if (heldLineEnds_.capacity() > kKeptBufferCapacity / sizeof(size_t)) {
    std::vector<size_t>().swap(heldLineEnds_);
  }
}

// ---------------------------------------------------------------- attachments

// The decoded size, counted: the line end before a boundary belongs to the
// boundary, so a line end counts only once another line follows it.
void MimeMessage::CountAttachment(std::string_view piece, bool first, bool lineEnds) {
  switch (encoding_) {
    case TransferEncoding::kBase64:
      base64Size_.Count(piece);
      return;
    case TransferEncoding::kQuotedPrintable: {
      if (first && lineEndPending_) attachmentSize_ += 2;
      if (first) lineEndPending_ = false;
      if (quotedPrintable_.Count(piece, lineEnds, attachmentSize_) && lineEnds) {
        lineEndPending_ = true;
      }
      return;
    }
    case TransferEncoding::kIdentity:
      if (first && lineEndPending_) attachmentSize_ += 2;
      attachmentSize_ += piece.size();
      lineEndPending_ = lineEnds;
      return;
  }
}

void MimeMessage::ListAttachment() {
  if (encoding_ == TransferEncoding::kBase64) attachmentSize_ = base64Size_.Finish();
  if (attachments_.size() < kMaxListedAttachments) {
    attachments_.push_back(
        Attachment{std::move(attachment_.name), std::move(attachment_.type), attachmentSize_});
  } else {
    ++unlistedAttachments_;
  }
  attachment_ = {};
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
    sink_->BodyLine(line);
  }
  if (unlistedAttachments_ != 0) {
    sink_->BodyLine(mark + codePage_.FromUnicode(u"ほか ") + std::to_string(unlistedAttachments_) +
                    codePage_.FromUnicode(u" 件"));
  }
}

}  // namespace boxferry
