// The file operations of the conversion. Paths are Windows paths in UTF-16
// (backslash separators); the POSIX implementation maps them onto the host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace boxferry {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to size bytes into buffer; 0 at the end of the file or on a read error.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Flushes and closes; false when data could not be written.
  virtual bool Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr when the file cannot be opened (absent, a folder, no access).
  virtual std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) = 0;
  // Creates one folder level; false when it fails (as a rule: it exists).
  virtual bool CreateFolder(const std::u16string& path) = 0;
  // Deletes the files directly in folder (which ends with a separator) whose
  // names match "*.txt" as Windows matches it, ignoring letter case. Never a
  // folder, never anything below folder.
  virtual void DeleteTxtFiles(const std::u16string& folder) = 0;
  // Creates or replaces a file; nullptr when the name is refused or the file
  // cannot be created.
  virtual std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) = 0;
};

// The real file system of this platform.
FileSystem& SystemFileSystem();

}  // namespace boxferry
