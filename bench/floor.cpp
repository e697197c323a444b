/*
 * Splits mailboxes into memo files in two ways that share one reader. ReadSlots opens the
 * mailboxes and ReadLines feeds their lines to a slot object, which starts a memo at a blank line
 * and ends it at a lone dot. Slot writes files on the calling thread; BatchedSlot passes batches
 * of memos through the bounded queue Batches to writer threads. Both Line methods must decide
 * alike, or the two runs make different files.
 */
#include "floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace boxferry::bench {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// write may take fewer bytes than asked, so the loop resumes where it stopped. A return of 0
// counts as failure, which keeps the loop from spinning.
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

// The memo name of file number: the number, then spaces to 40 bytes.
std::string MemoName(const std::string& folder, int64_t number) {
  char name[48];
  std::snprintf(name, sizeof name, "%03lld", static_cast<long long>(number));
  std::string path = folder + name;
  // The path already holds the folder, so the target length counts it: folder "d/" and number 7
  // give "d/007", filled to 42 bytes with 37 spaces.
  path.resize(folder.size() + 40, ' ');
  path += ".txt";
  return path;
}

class Slot {
 public:
  explicit Slot(std::string folder) : folder_(std::move(folder)) { out_.reserve(kBufferSize); }
  ~Slot() { Close(); }

  // The lines "Subject: x", "", "hello", "", "." give one file holding "hello\r\n\r\n": the first
  // blank line opens it and is not written, later ones belong to the body. Trimming serves only
  // the tests, so body lines keep their spaces.
  void Line(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (fd_ < 0) {
      if (trimmed.empty()) Open();
      return;
    }
    if (trimmed == ".") {
      Close();
      return;
    }
    // The 2 is for CR LF. A line longer than the buffer is still kept whole, since out_ grows past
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
    const std::string path = MemoName(folder_, ++files_);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) failed_ = true;
  }
  void Flush() {
    if (!WriteAll(fd_, out_.data(), out_.size())) failed_ = true;
    out_.clear();
  }
  void Close() {
    if (fd_ < 0) return;
    // Buffered bytes must go out before the descriptor closes. The -1 set below makes a second
    // Close, as from the destructor after Finish, do nothing.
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
template <typename Lines>
void ReadLines(int fd, Lines& slot) {
  std::vector<char> buffer(kBufferSize);
  std::string carry;
  // Set when a buffer ends right after a CR, as an LF opening the next buffer belongs to the same
  // line end: "ab\r" then "\ncd\r" gives "ab" and "cd".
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
      if (p == end) {
        skipLf = true;
      } else if (*p == '\n') {
        ++p;
      }
    }
  }
  // A last line without a CR still counts. An empty rest is not passed on, as it would act as a
  // blank line and could open another memo.
  if (!carry.empty()) slot.Line(carry);
}

// Every slot's mailbox read into a slot of type Lines (made of its folder
// and more), which makes its files; the number of files, or -1 when one
// could not be written.
template <typename Lines, typename... More>
int64_t ReadSlots(const std::string& beckyHome, const std::string& infoCarryHome, More&... more) {
  int64_t files = 0;
  for (int n = 1; n <= 10; ++n) {
    const std::string mailbox = beckyHome + "/User" + std::to_string(n - 1) + "/InBox.mbx";
    const int fd = ::open(mailbox.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const std::string folder = infoCarryHome + "/Becky" + std::to_string(n) + "/";
    ::mkdir(folder.c_str(), 0777);
    Lines slot(folder, more...);
    ReadLines(fd, slot);
    ::close(fd);
    const int64_t written = slot.Finish();
    files = written < 0 || files < 0 ? -1 : files + written;
  }
  return files;
}

// Memos collected on the reading thread: their names and bytes, for a
// thread to write.
struct Batch {
  std::string bytes;
  struct File {
    std::string path;
    // Offsets, not pointers, since bytes may move as it grows. Memos "ab" and "c" make
    // "ab\r\nc\r\n", with ranges 0 to 4 and 4 to 7.
    size_t begin, end;
  };
  std::vector<File> files;
};

// Batches from the reading thread to the writing ones, a few at most.
class Batches {
 public:
  static constexpr size_t kMost = 8;

  void Push(Batch batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 8 batches queued the reader waits here until a writer takes one, which bounds the queue
    // when reading outpaces writing.
    room_.wait(lock, [&] { return queue_.size() < kMost; });
    queue_.push_back(std::move(batch));
    ready_.notify_one();
  }
  void Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  bool Pop(Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
    // Batches still queued after Close are handed out first; false means the queue is both closed
    // and empty.
    if (queue_.empty()) return false;
    batch = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Batch> queue_;
  bool closed_ = false;
};

// A slot whose memos go to batches: the same lines make the same files.
class BatchedSlot {
 public:
  static constexpr size_t kFiles = 64;

  BatchedSlot(std::string folder, Batches& batches)
      : folder_(std::move(folder)), batches_(batches) {}

  void Line(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (!open_) {
      if (trimmed.empty()) {
        open_ = true;
        batch_.files.push_back({MemoName(folder_, ++files_), batch_.bytes.size(), 0});
      }
      return;
    }
    if (trimmed == ".") {
      Close();
      return;
    }
    batch_.bytes.append(line);
    batch_.bytes.append("\r\n");
  }

  int64_t Finish() {
    Close();
    if (!batch_.files.empty()) batches_.Push(std::move(batch_));
    batch_ = Batch{};
    return files_;
  }

 private:
  void Close() {
    if (!open_) return;
    open_ = false;
    batch_.files.back().end = batch_.bytes.size();
    // A full batch leaves only between memos, so no memo is split across two.
    if (batch_.files.size() >= kFiles) {
      batches_.Push(std::move(batch_));
      batch_ = Batch{};
    }
  }

  std::string folder_;
  Batches& batches_;
  Batch batch_;
  bool open_ = false;
  int64_t files_ = 0;
};

bool WriteFile(const Batch::File& file, std::string_view bytes, bool unnamed) {
  if (!unnamed) {
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    // close comes first in the test, so the descriptor is released after a failed write too.
    return ::close(fd) == 0 && written;
  }
  const std::string folder = file.path.substr(0, file.path.rfind('/') + 1);
  // The unnamed file is made in its final folder, as a link cannot cross file systems. linkat
  // refuses a name that exists, whereas the named way truncates that file.
  const int fd = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes.data(), bytes.size()) &&
                       ::linkat(fd, "", AT_FDCWD, file.path.c_str(), AT_EMPTY_PATH) == 0;
  return ::close(fd) == 0 && written;
}

}  // namespace

int64_t RunThreadedFloor(const std::string& beckyHome, const std::string& infoCarryHome,
                         unsigned threads, bool unnamed) {
  Batches batches;
  std::atomic<bool> failed{false};
  std::vector<std::thread> writers;
  for (unsigned i = 0; i < threads; ++i) {
    writers.emplace_back([&] {
      Batch batch;
      while (batches.Pop(batch)) {
        for (const Batch::File& file : batch.files) {
          const std::string_view bytes =
              std::string_view(batch.bytes).substr(file.begin, file.end - file.begin);
          // A failure is noted and the loop goes on, so the queue keeps draining and the reader is
          // not left waiting in Push.
          if (!WriteFile(file, bytes, unnamed)) failed = true;
        }
      }
    });
  }
  const int64_t files = ReadSlots<BatchedSlot>(beckyHome, infoCarryHome, batches);
  // Without this, writers that have emptied the queue would wait in Pop and join would not return.
  batches.Close();
  for (std::thread& writer : writers) writer.join();
  return failed ? -1 : files;
}

int64_t RunFloor(const std::string& beckyHome, const std::string& infoCarryHome) {
  return ReadSlots<Slot>(beckyHome, infoCarryHome);
}

}  // namespace boxferry::bench
