#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/buffered_writer.h"
#include "conversion/file_system.h"
#include "host/fd_posix.h"
#include "host/host_path.h"
#include "host/scoped_posix.h"
#include "conversion/txt_name.h"
#include "conversion/windows_path.h"

namespace boxferry {

namespace {

class FdReader final : public ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  ~FdReader() override { ::close(fd_); }
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

  std::optional<size_t> Read(char* buffer, size_t size) override {
    return ReadSome(fd_, buffer, size);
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
    return boxferry::WriteAll(fd_, std::string_view(data, size));
  }
  bool CloseFile() override { return ::close(fd_) == 0; }

  int fd_;
};

// What the deletion of a memo name removes: a file, or a link itself (its
// target stays), dangling ones included, since the memo created under that
// name would otherwise land at the target. A link to a folder stays, as it
// does on Windows; so do folders, FIFOs and devices.
enum class Entry { kAbsent, kRemovable, kOther };

Entry Classify(int dirFd, const char* name) {
  struct stat entry {};
  if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Entry::kAbsent : Entry::kOther;
  }
  if (S_ISREG(entry.st_mode)) return Entry::kRemovable;
  if (!S_ISLNK(entry.st_mode)) return Entry::kOther;
  struct stat target {};
  const bool folder = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  return folder ? Entry::kOther : Entry::kRemovable;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    const auto host = HostPath(path);
    if (!host) return nullptr;
    ScopedFd fd = OpenRegularFile(*host);
    if (!fd) return nullptr;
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
      if (EndsWithTxt(std::string_view(entry->d_name)) &&
          Classify(dirFd, entry->d_name) == Entry::kRemovable) {
        doomed.emplace_back(entry->d_name);
      }
    }
    // Unlink after the scan: readdir is unspecified while entries vanish.
    // unlinkat never follows a link, and refuses a folder put in meanwhile.
    int32_t kept = 0;
    for (const std::string& name : doomed) {
      if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) ++kept;
    }
    return kept;
  }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    if (FileNameHasControlCharacter(path)) return nullptr;
    const auto host = HostPath(path);
    if (!host) return nullptr;
    // A new file, never an old one written over: through a link it would land
    // outside the folder, and a hard link would carry it to its other name.
    // O_EXCL refuses any name that is there, a link included, so the name is
    // looked at only when it is taken (almost every memo name is free).
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    ScopedFd fd(::open(host->c_str(), kCreate, 0666));
    if (!fd && errno == EEXIST) {
      switch (Classify(AT_FDCWD, host->c_str())) {
        case Entry::kAbsent:
          break;
        case Entry::kRemovable:
          if (::unlink(host->c_str()) != 0 && errno != ENOENT) return nullptr;
          break;
        case Entry::kOther:
          return nullptr;
      }
      fd.reset(::open(host->c_str(), kCreate, 0666));
    }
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
