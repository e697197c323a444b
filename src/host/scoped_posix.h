// Owned handles of POSIX.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include "host/scoped_handle.h"

namespace boxferry {

using ScopedDir = ScopedHandle<NullIsInvalid<DIR*, ::closedir>>;

// NullIsInvalid would not do here: 0 is a valid descriptor, so -1, which open returns on failure,
// stands for none.
struct FdTraits {
  using Handle = int;
  static Handle Invalid() { return -1; }
  static void Release(Handle fd) { ::close(fd); }
};
using ScopedFd = ScopedHandle<FdTraits>;

}  // namespace boxferry
