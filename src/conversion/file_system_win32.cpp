#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "conversion/buffered_writer.h"
#include "conversion/file_system.h"
#include "conversion/txt_name.h"
#include "host/scoped_win32.h"

namespace boxferry {

namespace {

const wchar_t* Wide(const std::u16string& path) {
  return reinterpret_cast<const wchar_t*>(path.c_str());
}

// The wide APIs take NUL-terminated names: an embedded NUL would silently
// name another file, so such a path is refused.
bool HasNul(const std::u16string& path) { return path.find(u'\0') != std::u16string::npos; }

class HandleReader final : public ByteReader {
 public:
  explicit HandleReader(HANDLE handle) : handle_(handle) {}
  ~HandleReader() override { CloseHandle(handle_); }
  HandleReader(const HandleReader&) = delete;
  HandleReader& operator=(const HandleReader&) = delete;

  std::optional<size_t> Read(char* buffer, size_t size) override {
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, wanted, &read, nullptr)) return std::nullopt;
    return read;
  }

 private:
  HANDLE handle_;
};

class HandleWriter final : public BufferedWriter {
 public:
  explicit HandleWriter(HANDLE handle) : handle_(handle) {}
  ~HandleWriter() override { Close(); }
  HandleWriter(const HandleWriter&) = delete;
  HandleWriter& operator=(const HandleWriter&) = delete;

 private:
  bool WriteAll(const char* data, size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      size -= written;
    }
    return true;
  }
  bool CloseFile() override { return CloseHandle(handle_) != 0; }

  HANDLE handle_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    if (HasNul(path)) return nullptr;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; the type is
    // checked as well, since a folder must never read as an empty mailbox.
    ScopedFileHandle handle(CreateFileW(Wide(path), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    auto reader = std::make_unique<HandleReader>(handle.get());
    handle.release();
    return reader;
  }

  bool CreateFolder(const std::u16string& path) override {
    return !HasNul(path) && CreateDirectoryW(Wide(path), nullptr) != 0;
  }

  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    if (HasNul(folder)) return 0;
    const std::u16string pattern = folder + u"*.txt";
    WIN32_FIND_DATAW found{};
    ScopedFind search(FindFirstFileW(Wide(pattern), &found));
    if (!search) return 0;
    std::vector<std::u16string> doomed;
    do {
      // "*.txt" also matches 8.3 short names, so "a.txtold" (short name
      // A~1.TXT) would be caught; only a name that ends in ".txt" counts.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          EndsWithTxt(std::wstring_view(found.cFileName))) {
        doomed.push_back(folder + reinterpret_cast<const char16_t*>(found.cFileName));
      }
    } while (FindNextFileW(search.get(), &found));
    search.reset();
    // Delete after the search, so the search never sees its own deletions.
    int32_t kept = 0;
    for (const std::u16string& path : doomed) {
      if (!DeleteFileW(Wide(path))) ++kept;
    }
    return kept;
  }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    // Windows refuses control characters in names, Wine does not: refuse them
    // here so the program names memo files alike on both.
    if (std::any_of(path.begin(), path.end(), [](char16_t c) { return c < 0x20; })) return nullptr;
    ScopedFileHandle handle(CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    auto writer = std::make_unique<HandleWriter>(handle.get());
    handle.release();
    return writer;
  }

  bool RemoveFile(const std::u16string& path) override {
    return !HasNul(path) && DeleteFileW(Wide(path)) != 0;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace boxferry
