/*
 * Wraps open, read and write so that callers get only regular files in blocking mode, and partial
 * or interrupted transfers are handled in one place.
 */
#include "host/fd_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace boxferry {

ScopedFd OpenRegularFile(const std::string& path, struct stat* status) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fd;
  struct stat info {};
  // Checks the open descriptor, not the path, so the file examined is the one later read even if
  // the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return ScopedFd();
  if (!S_ISREG(info.st_mode)) {
    // The reason a caller may name: a folder is one; other kinds have none.
    errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
    return ScopedFd();
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags == -1 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) return ScopedFd();
  if (status != nullptr) *status = info;
  return fd;
}

std::optional<size_t> ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as failure, since retrying it could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace boxferry
