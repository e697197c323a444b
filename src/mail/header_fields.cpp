#include "mail/header_fields.h"

#include <algorithm>

#include "text/ascii.h"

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

}  // namespace

void HeaderFields::Reset() {
  if (budget_) budget_->Give(taken_);
  taken_ = 0;
  subject_.clear();
  date_.clear();
  mime_ = {};
  unfolding_ = nullptr;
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
  if (std::string* field = TitleField(line.substr(0, line.find(':')), false)) *field = line;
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
  if (!field) {
    if (EqualsIgnoringAsciiCase(name, "Content-Type")) {
      field = &mime_.contentType;
      mime_.hasContentType = true;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Transfer-Encoding")) {
      field = &mime_.transferEncoding;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Disposition")) {
      field = &mime_.disposition;
    }
  }
  if (!field) return true;
  if (budget_) budget_->Give(field->size());
  taken_ -= std::min(taken_, field->size());
  field->clear();
  // The title fields are kept as whole lines, name and colon included.
  Keep(*field, field == &subject_ || field == &date_ ? line : line.substr(line.find(':') + 1));
  unfolding_ = field;
  return true;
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
