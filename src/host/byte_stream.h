// Files as streams of bytes, read and written in blocks: the mailbox and the
// memos of the conversion, the settings file of a POSIX host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace boxferry {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to size bytes into buffer: 0 at the end of the file, nullopt when the
  // file could not be read (its end was not reached).
  virtual std::optional<size_t> Read(char* buffer, size_t size) = 0;
  // The file's size when it was opened, for showing how far reading has come;
  // 0 when it is not known.
  virtual uint64_t Size() const { return 0; }
};

class ByteWriter {
 public:
  // Whether a writer destroyed without Close() keeps what it wrote is each
  // kind's own (a memo's keeps nothing).
  virtual ~ByteWriter() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Writes what is buffered and then bytes to the file at once, without
  // keeping a copy; false when data could not be written.
  virtual bool WriteNow(std::string_view bytes) { return Write(bytes); }
  // Flushes and closes; false when data could not be written.
  virtual bool Close() = 0;
};

}  // namespace boxferry
