// The file descriptor work that the POSIX file system and settings files
// share: opening only regular files, and reads and writes that go on past
// interruptions.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/scoped_posix.h"

namespace boxferry {

// Opens path for reading without waiting (a FIFO without a writer, a
// device) and keeps it only when it is a regular file, which then reads
// blocking as usual. status, when given, gets what fstat says of it. An
// invalid descriptor for anything else.
ScopedFd OpenRegularFile(const std::string& path, struct stat* status = nullptr);

// read(2), again when interrupted: the bytes read, 0 at the end of the file,
// nullopt on an error.
std::optional<size_t> ReadSome(int fd, char* buffer, size_t size);

// write(2) of all of bytes, again when interrupted or short; false on an
// error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace boxferry
