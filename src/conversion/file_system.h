// The file operations of the conversion. Paths are Windows paths in UTF-16
// (backslash separators); the POSIX implementation maps them onto the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/byte_stream.h"

namespace boxferry {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr when the file cannot be opened (absent, no access) or is not a
  // regular file: a folder, a FIFO or a device reads as missing, and opening
  // never waits for one.
  virtual std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) = 0;
  // Creates one folder level; false when it fails (as a rule: it exists).
  virtual bool CreateFolder(const std::u16string& path) = 0;
  // Deletes the entries directly in folder (which ends with a separator) whose
  // names match "*.txt" as Windows matches it, ignoring letter case: regular
  // files, and links themselves, never what they point to. Anything else (a
  // folder, a FIFO, a device) stays, and nothing below folder is touched.
  // Returns how many of the files and links could not be deleted.
  virtual int32_t DeleteTxtFiles(const std::u16string& folder) = 0;
  // Creates path as a new regular file: a file or link of that name is
  // removed first, then the file is created exclusively, never through a
  // link. nullptr when the name is refused, cannot be removed, or the file
  // cannot be created.
  virtual std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) = 0;
  // Removes a file this run created (a memo that could not be written in
  // full); false when it stays.
  virtual bool RemoveFile(const std::u16string& path) = 0;
};

// The real file system of this platform.
FileSystem& SystemFileSystem();

}  // namespace boxferry
