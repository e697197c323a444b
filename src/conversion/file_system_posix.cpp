#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "conversion/buffered_writer.h"
#include "conversion/file_system.h"
#include "host/host_path.h"
#include "host/scoped_posix.h"
#include "conversion/txt_name.h"

namespace boxferry {

namespace {

class FdReader final : public ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  ~FdReader() override { ::close(fd_); }
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

  std::optional<size_t> Read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  int fd_;
};

class FdWriter final : public BufferedWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  ~FdWriter() override { Close(); }
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

 private:
  bool WriteAll(const char* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool CloseFile() override { return ::close(fd_) == 0; }

  int fd_;
};

// Windows deletes files, and links to files; a folder, or a link to one, stays.
// A dangling link goes too: left in place, the memo file of that name would
// be created at its target, outside the folder.
bool IsDeletableFile(int dirFd, const char* name) {
  struct stat entry {};
  if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(entry.st_mode)) return true;
  if (!S_ISLNK(entry.st_mode)) return false;
  struct stat target {};
  if (::fstatat(dirFd, name, &target, 0) != 0) return true;
  return S_ISREG(target.st_mode);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    const auto host = HostPath(path);
    if (!host) return nullptr;
    ScopedFd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return nullptr;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return nullptr;
    auto reader = std::make_unique<FdReader>(fd.get());
    fd.release();
    return reader;
  }

  bool CreateFolder(const std::u16string& path) override {
    const auto host = HostPath(path);
    return host && ::mkdir(host->c_str(), 0777) == 0;
  }

  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    const auto host = HostPath(folder);
    if (!host) return 0;
    const ScopedDir dir(::opendir(host->c_str()));
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir.get());
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (EndsWithTxt(std::string_view(entry->d_name)) && IsDeletableFile(dirFd, entry->d_name)) {
        doomed.emplace_back(entry->d_name);
      }
    }
    // Unlink after the scan: readdir is unspecified while entries vanish.
    int32_t kept = 0;
    for (const std::string& name : doomed) {
      if (::unlinkat(dirFd, name.c_str(), 0) != 0) ++kept;
    }
    return kept;
  }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    // Windows refuses control characters in names; refuse them here too so
    // both builds name memo files alike.
    if (std::any_of(path.begin(), path.end(), [](char16_t c) { return c < 0x20; })) {
      return nullptr;
    }
    const auto host = HostPath(path);
    if (!host) return nullptr;
    ScopedFd fd(::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return nullptr;
    auto writer = std::make_unique<FdWriter>(fd.get());
    fd.release();
    return writer;
  }

  bool RemoveFile(const std::u16string& path) override {
    const auto host = HostPath(path);
    return host && ::unlink(host->c_str()) == 0;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace boxferry
