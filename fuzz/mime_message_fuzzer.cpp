// Mail read as MIME over a mailbox from the fuzzer, as the conversion reads
// it: LineReader's pieces through the mailbox reader, the MIME structure and
// the stages of each part. Every text line it gives is one line: no CR or LF
// in it, nor a control character but TAB and FF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_support.h"
#include "mail/line_reader.h"
#include "mail/mailbox_reader.h"
#include "mail/memory_budget.h"
#include "text/ascii.h"
#include "text/codepage.h"

namespace {

class CheckingText final : public boxferry::Stage {
 public:
  explicit CheckingText(size_t inputSize) : inputSize_(inputSize) {}
  void Take(std::string_view bytes, bool lineEnds) override {
    line_ += bytes.size();
    boxferry::fuzz::Check(bytes.find_first_of("\r\n") == std::string_view::npos,
                          "a text line holds no line end");
    boxferry::fuzz::Check(boxferry::FindControlByte(bytes) == std::string_view::npos,
                          "a control character of a text line is a space");
    // A line is made of input text, or is an attachment line whose name and
    // type come from the input. Decoding shrinks text, except that a byte of
    // ISO-8859-1 may become a double-byte character ("°" is 0x81 0x8B).
    boxferry::fuzz::Check(line_ <= 2 * inputSize_ + 128, "a text line comes from the input");
    if (lineEnds) line_ = 0;
  }
  void Finish() override { line_ = 0; }

 private:
  size_t inputSize_;
  size_t line_ = 0;
};

class CheckingEvents final : public boxferry::MailboxEvents {
 public:
  void BodyBegins(std::string_view subject, std::string_view date) override {
    boxferry::fuzz::Check(subject.empty() || subject.starts_with("Subject:"),
                          "the Subject line keeps its name");
    boxferry::fuzz::Check(date.empty() || date.starts_with("Date"), "the Date line keeps its name");
  }
  void MessageEnds() override {}
};

class InputReader final : public boxferry::ByteReader {
 public:
  explicit InputReader(std::string_view data) : data_(data) {}
  std::optional<size_t> Read(char* buffer, size_t size) override {
    const size_t n = std::min(size, data_.size());
    std::copy_n(data_.data(), n, buffer);
    data_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view mailbox(reinterpret_cast<const char*>(data), size);
  // The whole memory budget, and one so small that what a message holds
  // (fields, stray header lines, boundaries, preambles) often finds no room.
  for (const size_t budget : {boxferry::MemoryBudget::kBytes, size_t{512}}) {
    CheckingText text(size);
    CheckingEvents events;
    boxferry::MailboxReader reader(boxferry::MailboxReader::Reading::kMime,
                                   boxferry::SystemCodePage(), events, text,
                                   boxferry::MailboxReader::Titles::kDecoded, budget);
    InputReader input(mailbox);
    // A small buffer, so that long lines come in several pieces.
    boxferry::LineReader lines(input, 256);
    boxferry::LinePiece piece;
    while (lines.NextPiece(piece)) reader.Take(piece);
    reader.Finish();
  }
  return 0;
}
