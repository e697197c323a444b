#include "mail/header_fields.h"

#include <algorithm>
#include <utility>

#include "mail/mime_header.h"
#include "text/ascii.h"
#include "text/charset.h"

namespace boxferry {

namespace {

// A kept header field longer than this is cut: no Content-Type or title
// needs more (each header line comes as its first 64 KiB at most, and an
// encoded subject folded over lines to 100 KB still fits whole), and a
// header of endless continuation lines stays small.
constexpr size_t kMaxFieldBytes = 1024 * 1024;

// A field's name, as mail readers take it: printable ASCII but the colon,
// then white space only up to the colon (RFC 5322 and its obsolete syntax);
// "" when line is no field.
std::string_view FieldName(std::string_view line) {
  size_t end = 0;
  while (end < line.size() && line[end] > ' ' && line[end] < 0x7F && line[end] != ':') ++end;
  size_t colon = end;
  while (colon < line.size() && IsSpaceOrTab(line[colon])) ++colon;
  if (end == 0 || colon == line.size() || line[colon] != ':') return {};
  return line.substr(0, end);
}

// Whether a piece of a Content-Type field (its value, or a continuation
// line) names a multipart body or a charset that is read other than as code
// page 932 text: only decoding makes such a body readable. An unknown
// charset is read as code page 932 either way.
bool ContentTypeNeedsDecoding(std::string_view piece, bool start) {
  const std::string_view trimmed = TrimOf(piece, " \t");
  if (start && trimmed.size() >= 10 &&
      EqualsIgnoringAsciiCase(trimmed.substr(0, 10), "multipart/")) {
    return true;
  }
  constexpr std::string_view kCharset = "charset";
  for (size_t at = 0; at + kCharset.size() < piece.size(); ++at) {
    if (!EqualsIgnoringAsciiCase(piece.substr(at, kCharset.size()), kCharset)) continue;
    std::string_view rest = TrimOf(piece.substr(at + kCharset.size()), " \t");
    if (rest.empty() || rest[0] != '=') continue;
    rest = TrimOf(rest.substr(1), " \t\"");
    const std::optional<Charset> charset =
        CharsetFromLabel(rest.substr(0, rest.find_first_of(" \t\";")));
    return charset && *charset != Charset::kUnlabelled && *charset != Charset::kShiftJis &&
           *charset != Charset::kUsAscii;
  }
  return false;
}

// An encoded word of RFC 2047: "=?", later "?=".
bool HasEncodedWord(std::string_view text) {
  const size_t start = text.find("=?");
  return start != std::string_view::npos && text.find("?=", start + 2) != std::string_view::npos;
}

}  // namespace

void HeaderFields::Reset() {
  if (budget_) budget_->Give(taken_);
  taken_ = 0;
  subject_.clear();
  date_.clear();
  mime_ = {};
  hasTransferEncoding_ = hasDisposition_ = false;
  unfolding_ = nullptr;
  storedEncoded_ = false;
  inContentType_ = false;
}

void HeaderFields::Release() {
  Reset();
  std::string().swap(subject_);
  std::string().swap(date_);
}

bool HeaderFields::Line(std::string_view line) {
  if (kind_ == Kind::kStoredTitle) {
    StoredTitleLine(line);
    return true;
  }
  return MimeLine(line);
}

// The title fields by their names: exact in stored mail, as the memo title
// has always read them there; in any letter case in MIME mail.
std::string* HeaderFields::TitleField(std::string_view name, bool anyCase) {
  const auto is = [&](std::string_view title) {
    return anyCase ? EqualsIgnoringAsciiCase(name, title) : name == title;
  };
  if (is("Subject")) return &subject_;
  if (is("Date")) return &date_;
  return nullptr;
}

// Stored mail is not unfolded: a title field is the one line that names it.
void HeaderFields::StoredTitleLine(std::string_view line) {
  const std::string_view name = line.substr(0, line.find(':'));
  if (std::string* field = TitleField(name, false)) *field = line;
  if (!storedEncoded_) NoteStoredEncoding(name, line);
}

// Header lines are few beside body lines, and a header's lines are looked at
// only until one shows encoding, so this costs the run nothing it can
// measure.
void HeaderFields::NoteStoredEncoding(std::string_view name, std::string_view line) {
  if (!line.empty() && IsSpaceOrTab(line[0])) {
    if (inContentType_) storedEncoded_ = ContentTypeNeedsDecoding(line, false);
    return;
  }
  inContentType_ = false;
  if (name.size() == line.size()) return;  // no field
  const std::string_view value = line.substr(name.size() + 1);
  const std::string_view fieldName = TrimOf(name, " \t");
  if (EqualsIgnoringAsciiCase(fieldName, "Subject")) {
    storedEncoded_ = HasEncodedWord(value);
  } else if (EqualsIgnoringAsciiCase(fieldName, "Content-Transfer-Encoding")) {
    storedEncoded_ = ParseTransferEncoding(value) != TransferEncoding::kIdentity;
  } else if (EqualsIgnoringAsciiCase(fieldName, "Content-Type")) {
    inContentType_ = true;
    storedEncoded_ = ContentTypeNeedsDecoding(value, true);
  }
}

bool HeaderFields::MimeLine(std::string_view line) {
  if (line.empty()) return false;
  if (IsSpaceOrTab(line[0])) {
    // Unfolding: the line break goes, the white space stays, also on a line
    // that holds nothing else.
    if (unfolding_) Keep(*unfolding_, line);
    return true;
  }
  unfolding_ = nullptr;
  const std::string_view name = FieldName(line);
  // A mailbox's envelope line ("From sender date") is no field, but mail
  // readers pass over it in a header.
  if (name.empty()) return line.starts_with("From ");
  // The title fields whole, the MIME fields by their value; names in any
  // letter case (RFC 5322, RFC 2045).
  std::string* field = kind_ == Kind::kMimeMessage ? TitleField(name, true) : nullptr;
  if (!field) field = MimeField(name);
  if (!field) return true;
  if (budget_) budget_->Give(field->size());
  taken_ -= std::min(taken_, field->size());
  field->clear();
  // The title fields are kept as whole lines, name and colon included.
  Keep(*field, field == &subject_ || field == &date_ ? line : line.substr(line.find(':') + 1));
  unfolding_ = field;
  return true;
}

// The MIME field of this name, unless the header has had one: of two, the
// first counts, as mail readers read them. nullptr for any other field.
std::string* HeaderFields::MimeField(std::string_view name) {
  std::string* field = nullptr;
  bool* had = nullptr;
  if (EqualsIgnoringAsciiCase(name, "Content-Type")) {
    field = &mime_.contentType;
    had = &mime_.hasContentType;
  } else if (EqualsIgnoringAsciiCase(name, "Content-Transfer-Encoding")) {
    field = &mime_.transferEncoding;
    had = &hasTransferEncoding_;
  } else if (EqualsIgnoringAsciiCase(name, "Content-Disposition")) {
    field = &mime_.disposition;
    had = &hasDisposition_;
  }
  if (!had || std::exchange(*had, true)) return nullptr;
  return field;
}

// More of a field, cut at its bound and at what the budget has room for.
void HeaderFields::Keep(std::string& field, std::string_view text) {
  size_t room = kMaxFieldBytes - std::min(field.size(), kMaxFieldBytes);
  room = std::min(room, text.size());
  if (budget_) room = budget_->TakeUpTo(room);
  taken_ += room;
  field.append(text.substr(0, room));
}

}  // namespace boxferry
