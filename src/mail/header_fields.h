// The fields of a header that the memo needs, taken line by line: the title
// lines (Subject and Date) of a message, and the MIME fields of a message or
// of a part. Only the fields asked for are kept, so a header of any length
// costs little.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/memory_budget.h"

namespace boxferry {

// The fields of a header that its body needs, values unfolded as written.
struct MimeFields {
  std::string contentType;
  std::string transferEncoding;
  std::string disposition;
  bool hasContentType = false;
};

class HeaderFields {
 public:
  enum class Kind : uint8_t {
    // A message read as stored: Subject and Date, each a line by itself,
    // named by everything before its first colon.
    kStoredTitle,
    // A message read as MIME mail: the title fields and the MIME fields,
    // continuation lines unfolded into the field before them.
    kMimeMessage,
    // A part of a multipart body: its MIME fields.
    kMimePart,
  };

  // The MIME kinds take the bytes of the fields they keep from budget.
  explicit HeaderFields(Kind kind, MemoryBudget* budget = nullptr) : kind_(kind), budget_(budget) {}
  HeaderFields(const HeaderFields&) = delete;
  HeaderFields& operator=(const HeaderFields&) = delete;
  ~HeaderFields() { Reset(); }

  // Forgets the header before.
  void Reset();
  // The same, and gives back the memory of the fields.
  void Release();
  // A header line, as read (no line end). Read as MIME mail, false when it
  // is neither a field nor a continuation line (an empty line among them),
  // which the header's reader then sees to; stored, always true.
  bool Line(std::string_view line);

  // The whole title lines ("Subject: ...", "Date: ..."), as written, or ""
  // when the header has none; the last of each counts. Of the MIME fields
  // the first counts.
  const std::string& subjectLine() const { return subject_; }
  const std::string& dateLine() const { return date_; }
  const MimeFields& mime() const { return mime_; }
  // Stored mail: the header shows MIME encoding that only decoding reads
  // (an encoded word in the Subject, a base64 or quoted-printable transfer
  // encoding, a multipart body, a charset other than code page 932 or
  // US-ASCII).
  bool storedEncoded() const { return storedEncoded_; }

 private:
  std::string* TitleField(std::string_view name, bool anyCase);
  void StoredTitleLine(std::string_view line);
  void NoteStoredEncoding(std::string_view name, std::string_view line);
  bool MimeLine(std::string_view line);
  std::string* MimeField(std::string_view name);
  void Keep(std::string& field, std::string_view text);

  const Kind kind_;
  MemoryBudget* const budget_;
  size_t taken_ = 0;  // from budget_
  std::string subject_;
  std::string date_;
  MimeFields mime_;
  bool hasTransferEncoding_ = false;
  bool hasDisposition_ = false;
  std::string* unfolding_ = nullptr;  // the kept field a continuation extends
  bool storedEncoded_ = false;
  bool inContentType_ = false;  // stored mail: the line before was Content-Type's
};

}  // namespace boxferry
