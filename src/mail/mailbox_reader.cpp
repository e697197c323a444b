#include "mail/mailbox_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "mail/mime_header.h"
#include "text/ascii.h"

namespace boxferry {

namespace {

// Mailbox lines are code page 932 bytes. The space 0x20 and the dot 0x2E are
// never the trail byte of a double-byte character, so lines are trimmed and
// tested on bytes without decoding them.

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The line that ends a message: one dot and spaces only.
bool IsTerminatorLine(const LinePiece& piece) {
  return piece.first && piece.last && TrimOf(piece.bytes, " ") == ".";
}

// A header line as kept: whole, or its start when it is longer than that.
std::string_view HeaderLineOf(const LinePiece& piece) {
  return piece.last ? piece.bytes : piece.bytes.substr(0, WholeCharacterBytes932(piece.bytes));
}

}  // namespace

MailboxReader::MailboxReader(Reading reading, const CodePage& codePage, MailboxEvents& events,
                             Stage& text, Titles titles, size_t budgetBytes)
    : codePage_(codePage),
      events_(events),
      mime_(reading == Reading::kMime),
      decodeTitles_(titles == Titles::kDecoded),
      budget_(budgetBytes),
      structure_(mime_ ? std::optional<MimeMessage>(std::in_place, codePage, text, budget_)
                       : std::nullopt),
      body_(structure_ ? static_cast<Stage&>(*structure_) : text),
      fields_(mime_ ? HeaderFields::Kind::kMimeMessage : HeaderFields::Kind::kStoredTitle,
              &budget_) {}

void MailboxReader::Take(const LinePiece& piece) {
  if (inBody_) {
    StoredBodyPiece(piece);
  } else {
    HeaderPiece(piece);
  }
}

void MailboxReader::Finish() {
  if (stray_.Holding()) EndHeaderBeforeStray();
  // Read as MIME mail, a header that the mailbox ends in is a message too.
  if (!inBody_ && headerLines_ != 0) EndHeader();
  if (inBody_) EndMessage();
}

// A header line: the fields are read from the line's first piece. Stored
// mail: a line of spaces ends the header, whatever its length.
void MailboxReader::HeaderPiece(const LinePiece& piece) {
  if (mime_) {
    MimeHeaderPiece(piece);
    return;
  }
  if (piece.first) {
    headerSpaces_ = piece.bytes.find_first_not_of(' ') == std::string_view::npos;
    headerStart_ = piece.bytes.size();
    if (!headerSpaces_) fields_.Line(HeaderLineOf(piece));
  } else if (headerSpaces_ && piece.bytes.find_first_not_of(' ') != std::string_view::npos) {
    // Spaces beyond the first piece, then text: a header line after all,
    // kept by its start, which was spaces.
    headerSpaces_ = false;
    fields_.Line(std::string(headerStart_, ' '));
  }
  if (piece.last && headerSpaces_) EndHeader();
}

// A header line of MIME mail, framed as mail readers frame it: a line that
// starts with white space continues the field before it, even when it holds
// nothing else; an empty line ends the header; a line that is neither a
// field nor a continuation is held until the next line tells whether it is
// passed over (StrayHeaderLines); and the terminator line ends the message
// here too (a message of a header only), once the header has a line.
void MailboxReader::MimeHeaderPiece(const LinePiece& piece) {
  if (stray_.Holding()) [[unlikely]] {
    AfterStrayPiece(piece);
    return;
  }
  if (!piece.first) return;
  LinePiece line = piece;
  // An editor's mark at the start of a message: the header follows it.
  if (std::exchange(messageStarts_, false) && line.bytes.starts_with(kUtf8ByteOrderMark)) {
    line.bytes.remove_prefix(kUtf8ByteOrderMark.size());
  }
  if (line.last && line.bytes.empty()) {
    EndHeader();
    return;
  }
  if (IsTerminatorLine(line)) {
    if (headerLines_ == 0) return;
    EndHeader();
    EndMessage();
    return;
  }
  if (fields_.Line(HeaderLineOf(line))) {
    ++headerLines_;
    return;
  }
  if (stray_.Hold(line)) return;
  EndHeader();
  StoredBodyPiece(line);
}

// A piece that comes while a stray line is held: more of it, a field that
// passes it over, or a line that makes it the body's first line.
void MailboxReader::AfterStrayPiece(const LinePiece& piece) {
  const bool terminator = IsTerminatorLine(piece);
  if (!terminator && StrayHeaderLines::Continues(piece)) {
    if (stray_.Hold(piece)) return;
  } else if (!terminator && fields_.Line(HeaderLineOf(piece))) {
    stray_.Drop();
    ++headerLines_;
    return;
  }
  EndHeaderBeforeStray();
  Take(piece);
}

// The header ends before the held stray line: it and the lines under it are
// the body's first lines.
void MailboxReader::EndHeaderBeforeStray() {
  EndHeader();
  stray_.Replay([this](const LinePiece& held) { Take(held); });
}

void DecodeTitleLines(const CodePage& codePage, std::string& subjectLine, std::string& dateLine) {
  if (!subjectLine.empty()) subjectLine = DecodeSubjectLine(codePage, subjectLine);
  // A date that does not read stays as written, under the name "Date".
  if (!dateLine.empty()) {
    dateLine =
        NormalizeDateLine(dateLine).value_or("Date:" + dateLine.substr(dateLine.find(':') + 1));
  }
}

// The fields are let go once read: a header's fields may be large, and the
// body needs none of them.
void MailboxReader::EndHeader() {
  std::string subjectLine = fields_.subjectLine();
  std::string dateLine = fields_.dateLine();
  if (mime_) {
    if (decodeTitles_) DecodeTitleLines(codePage_, subjectLine, dateLine);
    structure_->Begin(fields_.mime());
  }
  storedEncoded_ = fields_.storedEncoded();
  fields_.Release();
  inBody_ = true;
  events_.BodyBegins(subjectLine, dateLine);
}

// A stored body line. Until it shows more than spaces and one dot it may be
// the terminator, so a long start of that kind is held (its first piece,
// then counts of spaces around a dot) and given on once the line proves
// ordinary.
void MailboxReader::StoredBodyPiece(const LinePiece& piece) {
  // Most lines start with neither a space nor a dot: no terminator, and no
  // doubled dot.
  if (piece.first && !piece.bytes.empty() && piece.bytes[0] != ' ' && piece.bytes[0] != '.') {
    BodyPiece(piece.bytes, piece.last);
    return;
  }
  if (piece.first) {
    const std::string_view trimmed = TrimOf(piece.bytes, " ");
    if (piece.last && trimmed == ".") {
      EndMessage();
    } else if (piece.last || (!trimmed.empty() && trimmed != ".")) {
      FirstBodyPiece(piece.bytes, piece.last);
    } else {
      lineStart_.assign(piece.bytes);
      held_ = {};
      held_.dot = !trimmed.empty();
      holding_ = true;
    }
    return;
  }
  if (!holding_) {
    BodyPiece(piece.bytes, piece.last);
    return;
  }
  std::string_view rest = piece.bytes;
  for (;;) {
    const size_t spaces = std::min(rest.find_first_not_of(' '), rest.size());
    (held_.dot ? held_.spacesAfterDot : held_.spacesBeforeDot) += spaces;
    rest.remove_prefix(spaces);
    if (rest.empty() || rest[0] != '.' || held_.dot) break;
    held_.dot = held_.dotAfterStart = true;
    rest.remove_prefix(1);
  }
  if (rest.empty() && !piece.last) return;
  holding_ = false;
  if (rest.empty() && held_.dot) {
    EndMessage();
    return;
  }
  // An ordinary line, or a blank one: what was held goes on as it came. Its
  // start is spaces or one dot before other bytes, never two dots.
  BodyPiece(lineStart_, false);
  const auto spaces = [&](std::string_view block) { BodyPiece(block, false); };
  ForEachSpaceBlock(held_.spacesBeforeDot, spaces);
  if (held_.dotAfterStart) BodyPiece(".", false);
  ForEachSpaceBlock(held_.spacesAfterDot, spaces);
  BodyPiece(rest, piece.last);
}

// The first piece of a body line that is no terminator. A mail server
// doubles a dot that starts a line of transmitted mail (RFC 5321), and
// received MIME mail is read as transmitted, so the doubled dot loses one;
// stored mail keeps its bytes.
void MailboxReader::FirstBodyPiece(std::string_view bytes, bool last) {
  if (mime_ && bytes.size() >= 2 && bytes[0] == '.' && bytes[1] == '.') bytes.remove_prefix(1);
  BodyPiece(bytes, last);
}

void MailboxReader::BodyPiece(std::string_view bytes, bool last) { body_.Take(bytes, last); }

void MailboxReader::EndMessage() {
  body_.Finish();
  inBody_ = false;
  holding_ = false;
  headerLines_ = 0;
  messageStarts_ = true;
  stray_.Drop();
  fields_.Reset();
  events_.MessageEnds();
}

}  // namespace boxferry
