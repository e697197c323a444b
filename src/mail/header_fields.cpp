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

void AppendCut(std::string& field, std::string_view text) {
  field.append(text.substr(0, kMaxFieldBytes - std::min(field.size(), kMaxFieldBytes)));
}

}  // namespace

void HeaderFields::Reset() {
  subject_.clear();
  date_.clear();
  mime_ = {};
  unfolding_ = nullptr;
}

void HeaderFields::Release() {
  std::string().swap(subject_);
  std::string().swap(date_);
  mime_ = {};
  unfolding_ = nullptr;
}

void HeaderFields::Line(std::string_view line) {
  if (kind_ == Kind::kStoredTitle) {
    StoredTitleLine(line);
  } else {
    MimeLine(line);
  }
}

// The title fields, by their exact names: the memo title reads them so in
// stored and MIME mail alike.
std::string* HeaderFields::TitleField(std::string_view name) {
  if (name == "Subject") return &subject_;
  if (name == "Date") return &date_;
  return nullptr;
}

// Stored mail is not unfolded: a title field is the one line that names it.
void HeaderFields::StoredTitleLine(std::string_view line) {
  if (std::string* field = TitleField(line.substr(0, line.find(':')))) *field = line;
}

void HeaderFields::MimeLine(std::string_view line) {
  if (line.empty()) return;
  if (IsSpaceOrTab(line[0])) {
    // Unfolding: the line break goes, the white space stays.
    if (unfolding_) AppendCut(*unfolding_, line);
    return;
  }
  unfolding_ = nullptr;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  std::string_view kept = line.substr(colon + 1);
  // The title fields whole, the MIME fields by their value, their names in
  // any letter case (RFC 2045).
  std::string* field = kind_ == Kind::kMimeMessage ? TitleField(name) : nullptr;
  if (field) {
    kept = line;
  } else {
    const std::string_view mimeName = name.substr(0, name.find_last_not_of(" \t") + 1);
    if (EqualsIgnoringAsciiCase(mimeName, "Content-Type")) {
      field = &mime_.contentType;
      mime_.hasContentType = true;
    } else if (EqualsIgnoringAsciiCase(mimeName, "Content-Transfer-Encoding")) {
      field = &mime_.transferEncoding;
    } else if (EqualsIgnoringAsciiCase(mimeName, "Content-Disposition")) {
      field = &mime_.disposition;
    }
  }
  if (!field) return;
  field->clear();
  AppendCut(*field, kept);
  unfolding_ = field;
}

}  // namespace boxferry
