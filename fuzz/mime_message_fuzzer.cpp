// MimeMessage over a mailbox from the fuzzer, fed as the conversion feeds it:
// the input split into lines at CR LF, header lines up to the first blank
// line, body lines up to a terminator "." (then the next message begins) or
// the end. Every body line it gives is one line: no CR or LF in it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/mime_message.h"
#include "fuzz_support.h"
#include "text/codepage.h"

namespace {

std::string_view TrimSpaces(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

class CheckingSink final : public boxferry::BodyLineSink {
 public:
  explicit CheckingSink(size_t inputSize) : inputSize_(inputSize) {}
  void BodyLine(std::string_view line) override {
    boxferry::fuzz::Check(line.find_first_of("\r\n") == std::string_view::npos,
                          "a body line holds no line end");
    // A line is made of input text, or is an attachment line whose name and
    // type come from the input. Decoding shrinks text, except that a byte of
    // ISO-8859-1 may become a double-byte character ("°" is 0x81 0x8B).
    boxferry::fuzz::Check(line.size() <= 2 * inputSize_ + 128, "a body line comes from the input");
  }

 private:
  size_t inputSize_;
};

void CheckTitleLines(const boxferry::MimeMessage& message) {
  const std::string& subject = message.SubjectLine();
  const std::string& date = message.DateLine();
  boxferry::fuzz::Check(subject.empty() || subject.starts_with("Subject:"),
                        "the Subject line keeps its name");
  boxferry::fuzz::Check(date.empty() || date.starts_with("Date"), "the Date line keeps its name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view mailbox(reinterpret_cast<const char*>(data), size);
  boxferry::MimeMessage message(boxferry::SystemCodePage());
  CheckingSink sink(size);
  bool inBody = false;
  message.Begin();
  for (size_t pos = 0; pos < mailbox.size();) {
    const size_t end = std::min(mailbox.find("\r\n", pos), mailbox.size());
    const std::string_view line = mailbox.substr(pos, end - pos);
    pos = std::min(end + 2, mailbox.size());
    if (!inBody) {
      if (TrimSpaces(line).empty()) {
        message.EndHeader();
        CheckTitleLines(message);
        inBody = true;
      } else {
        message.HeaderLine(line);
      }
    } else if (TrimSpaces(line) == ".") {
      message.EndBody(sink);
      message.Begin();
      inBody = false;
    } else {
      message.BodyLine(line, sink);
    }
  }
  if (inBody) message.EndBody(sink);
  return 0;
}
