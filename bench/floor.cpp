/*
 * Does little more than read mailboxes and write one file per message, as a time to compare a
 * converter with. Each InBox.mbx that opens is read in blocks and cut into lines, and each line
 * goes straight to a writer that skips headers, starts a file at the blank line after them and
 * ends it at a line holding just a dot. No text is decoded on the way. A failed open or write does
 * not stop the work but turns the final count into -1.
 */
#include "floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace boxferry::bench {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// write may take only part of the data, so the rest is offered again. A result of 0 counts as a
// failure, or the loop might never end.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string_view Trim(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

class Slot {
 public:
  explicit Slot(std::string folder) : folder_(std::move(folder)) { out_.reserve(kBufferSize); }
  ~Slot() { Close(); }

  void Line(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    // No open file means that the lines are headers; the first blank one opens the file and is not
    // itself written.
    if (fd_ < 0) {
      if (trimmed.empty()) Open();
      return;
    }
    if (trimmed == ".") {
      Close();
      return;
    }
    // The 2 is for CR LF. A line longer than the buffer is still taken, as the vector grows past
    // its reserve.
    if (out_.size() + line.size() + 2 > kBufferSize) Flush();
    out_.insert(out_.end(), line.begin(), line.end());
    out_.push_back('\r');
    out_.push_back('\n');
  }

  // Closes the last file; the number of files, or -1 after a failure.
  int64_t Finish() {
    Close();
    return failed_ ? -1 : files_;
  }

 private:
  void Open() {
    char name[48];
    std::snprintf(name, sizeof name, "%03lld", static_cast<long long>(++files_));
    std::string path = folder_ + name;
    // Pads the name with spaces to 40 characters, so 001 is followed by 37 of them before .txt.
    path.resize(folder_.size() + 40, ' ');
    path += ".txt";
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) failed_ = true;
  }
  void Flush() {
    if (!WriteAll(fd_, out_.data(), out_.size())) failed_ = true;
    out_.clear();
  }
  void Close() {
    if (fd_ < 0) return;
    Flush();
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
  }

  std::string folder_;
  std::vector<char> out_;
  int fd_ = -1;
  int64_t files_ = 0;
  bool failed_ = false;
};

// Lines end at CR LF or a lone CR, as the converter reads them. A line that
// lies whole in the buffer is passed without a copy.
void ReadLines(int fd, Slot& slot) {
  std::vector<char> buffer(kBufferSize);
  std::string carry;
  bool skipLf = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* p = buffer.data();
    const char* end = p + n;
    if (skipLf && *p == '\n') ++p;
    skipLf = false;
    while (p < end) {
      const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
      if (cr == nullptr) {
        carry.append(p, end);
        break;
      }
      if (carry.empty()) {
        slot.Line(std::string_view(p, static_cast<size_t>(cr - p)));
      } else {
        carry.append(p, cr);
        slot.Line(carry);
        carry.clear();
      }
      p = cr + 1;
      // The LF of a CR LF may be the first byte of the next read; skipLf carries that over, or it
      // would begin the next line.
      if (p == end) {
        skipLf = true;
      } else if (*p == '\n') {
        ++p;
      }
    }
  }
  if (!carry.empty()) slot.Line(carry);
}

}  // namespace

int64_t RunFloor(const std::string& beckyHome, const std::string& infoCarryHome) {
  int64_t files = 0;
  for (int n = 1; n <= 10; ++n) {
    const std::string mailbox = beckyHome + "/User" + std::to_string(n - 1) + "/InBox.mbx";
    const int fd = ::open(mailbox.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const std::string folder = infoCarryHome + "/Becky" + std::to_string(n) + "/";
    ::mkdir(folder.c_str(), 0777);
    Slot slot(folder);
    ReadLines(fd, slot);
    ::close(fd);
    const int64_t written = slot.Finish();
    // Once -1, the total stays -1, whatever later mailboxes give.
    if (written < 0 || files < 0) {
      files = -1;
    } else {
      files += written;
    }
  }
  return files;
}

}  // namespace boxferry::bench
