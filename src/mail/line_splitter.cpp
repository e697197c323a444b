#include "mail/line_splitter.h"

#include <cstring>

#include "mail/release.h"
#include "text/codepage.h"

namespace boxferry {

namespace {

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

}  // namespace

void LineSplitter::Reset(Charset charset, bool cutEndsLine) {
  charset_ = charset;
  cutEndsLine_ = cutEndsLine;
  line_.clear();
  afterCr_ = false;
}

void LineSplitter::Take(std::string_view bytes, bool lineEnds) {
  size_t start = 0;
  if (afterCr_ && !bytes.empty()) {
    afterCr_ = false;
    if (bytes[0] == '\n') start = 1;
  }
  for (size_t end;
       start < bytes.size() && (end = FindLineBreak(bytes, start)) != std::string_view::npos;) {
    EndLineWith(bytes.substr(start, end - start));
    if (bytes[end] == '\r') {
      if (end + 1 == bytes.size()) {
        afterCr_ = true;
      } else if (bytes[end + 1] == '\n') {
        ++end;
      }
    }
    start = end + 1;
  }
  if (lineEnds) {
    // The break after bytes, which a CR at their end does not take.
    afterCr_ = false;
    EndLineWith(bytes.substr(std::min(start, bytes.size())));
  } else if (start < bytes.size()) {
    Append(bytes.substr(start));
  }
}

void LineSplitter::Finish() {
  // A last line without a line end.
  if (!line_.empty()) next_.Take(line_, cutEndsLine_);
  line_.clear();
  afterCr_ = false;
  ReleaseIfLarge(line_);
  next_.Finish();
}

// The line held so far and bytes make a line that ends here.
void LineSplitter::EndLineWith(std::string_view bytes) {
  if (line_.empty() && bytes.size() <= kMaxLineBytes) {
    next_.Take(bytes, true);
    return;
  }
  Append(bytes);
  next_.Take(line_, true);
  line_.clear();
}

void LineSplitter::Append(std::string_view bytes) {
  while (line_.size() + bytes.size() > kMaxLineBytes) {
    const size_t room = kMaxLineBytes - line_.size();
    line_.append(bytes.substr(0, room));
    bytes.remove_prefix(room);
    const size_t cut = Cut();
    next_.Take(std::string_view(line_).substr(0, cut), cutEndsLine_);
    line_.erase(0, cut);
  }
  line_.append(bytes);
}

// Where a full line_ is cut: after its last white space in the second half,
// else where no character of its charset is split, as far as that is cheap
// to know.
size_t LineSplitter::Cut() const {
  const std::string_view line = line_;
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

}  // namespace boxferry
