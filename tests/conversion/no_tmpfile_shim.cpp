// Loaded before the C library (LD_PRELOAD) into a program under test, so
// that its host seems to have no unnamed files: open and openat refuse
// O_TMPFILE, as a file system without them does (a FUSE mount, say).
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

// The mode argument comes only with these flags.
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

template <typename Real, typename... Arguments>
int OpenUnlessUnnamed(const char* symbol, int flags, mode_t mode, Arguments... arguments) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, symbol));
  return real(arguments..., flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = TakesMode(flags) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return OpenUnlessUnnamed<int (*)(const char*, int, ...)>("open", flags, mode, path);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = TakesMode(flags) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return OpenUnlessUnnamed<int (*)(int, const char*, int, ...)>("openat", flags, mode, folder,
                                                                path);
}

}  // extern "C"
