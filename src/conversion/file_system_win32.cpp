#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/buffered_writer.h"
#include "conversion/file_system.h"
#include "conversion/txt_name.h"
#include "conversion/windows_path.h"
#include "host/scoped_win32.h"
#include "text/decimal.h"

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

// Links, as a Windows program sees them under Wine (8): a Unix link to a file
// looks like its target (attributes, no reparse tag, FILE_FLAG_OPEN_REPARSE_POINT
// opens the target), deleting the name deletes the target, and a dangling link
// is neither listed nor opened, though its name exists for CREATE_NEW. What
// tells a link is the final path of its handle, which is the target's. On
// Windows FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, whose final path
// is its own name.
std::optional<std::u16string> FinalPath(HANDLE handle) {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(path.data()),
                                                   static_cast<DWORD>(path.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

// The folder part of path, with the backslash after a drive ("C:\") kept, as
// without it the drive's current folder would be meant.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return u".";
  if (slash > 0 && path[slash - 1] == u':') return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The final path that an entry of folder has when it is no link: the
// folder's own, followed as the user made it, and the name.
std::optional<std::u16string> FinalPathWithin(const std::u16string& folder) {
  ScopedFileHandle handle(CreateFileW(Wide(folder), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  auto path = FinalPath(handle.get());
  if (path && !path->ends_with(u'\\')) path->push_back(u'\\');
  return path;
}

bool DeleteOnClose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

bool Gone(const std::u16string& path) {
  if (GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes the name path, which is a link, without touching its target: a new
// empty file of the same folder is renamed onto it, which replaces the name
// itself, and is deleted. Wine refuses the rename onto a link to a folder, a
// FIFO or a device; such a link stays.
bool ReplaceLink(const std::u16string& path) {
  static int64_t counter = 0;
  const size_t slash = path.rfind(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::u16string spare = folder + u"~boxferry-" + Decimal(GetCurrentProcessId()) + u"-" +
                                 Decimal(++counter) + u".tmp";
    ScopedFileHandle handle(CreateFileW(Wide(spare), DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    const size_t bytes = path.size() * sizeof(char16_t);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(rename->FileName, path.c_str(), bytes + sizeof(char16_t));
    const bool replaced = SetFileInformationByHandle(handle.get(), FileRenameInfo, rename,
                                                     static_cast<DWORD>(buffer.size())) != 0;
    // Whether renamed or not, the spare file goes.
    DeleteOnClose(handle.get());
    handle.reset();
    return replaced && Gone(path);
  }
  return false;
}

enum class Removal {
  kRemoved,
  kAbsent,    // nothing of that name can be seen (Wine: or a dangling link)
  kNotAFile,  // a folder, a FIFO or a device: it stays
  kFailed,    // a file or a link that could not be removed
};

// Removes the file or link path, never what a link points to. within is
// FinalPathWithin of the folder of path.
Removal RemoveEntry(const std::u16string& path, const std::optional<std::u16string>& within) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
  // The handle checked is the one deleted through, so nothing put under the
  // name in between is deleted instead. A FIFO or a device may refuse DELETE
  // access; it is then only looked at.
  ScopedFileHandle handle(CreateFileW(Wide(path), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, kFlags, nullptr));
  DWORD error = handle ? ERROR_SUCCESS : GetLastError();
  bool deletable = true;
  if (!handle && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    handle.reset(CreateFileW(Wide(path), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             kFlags, nullptr));
    deletable = false;
  }
  if (!handle) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::kAbsent
                                                                          : Removal::kFailed;
  }
  // Wine gives no such information for a FIFO; that is no folder.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Removal::kNotAFile;
  }
  const std::optional<std::u16string> final = FinalPath(handle.get());
  const bool itself = within && final && *final == *within + NameOf(path);
  if (itself) {
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return Removal::kNotAFile;
    if (!deletable || !DeleteOnClose(handle.get())) return Removal::kFailed;
    handle.reset();
    // Wine deletes at the close and says nothing when that fails (a folder
    // that the user cannot write, or made immutable).
    return Gone(path) ? Removal::kRemoved : Removal::kFailed;
  }
  // A link as Wine shows it (or a name not told for certain, which the
  // replacement removes all the same).
  handle.reset();
  return ReplaceLink(path) ? Removal::kRemoved : Removal::kFailed;
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    if (HasNul(path)) return nullptr;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; the type is
    // checked as well, since a folder must never read as an empty mailbox, nor
    // a pipe or a device (Wine opens a FIFO without waiting) as a mailbox.
    ScopedFileHandle handle(CreateFileW(Wide(ExtendedLengthPath(path)), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    auto reader = std::make_unique<HandleReader>(handle.get());
    handle.release();
    return reader;
  }

  bool CreateFolder(const std::u16string& path) override {
    return !HasNul(path) && CreateDirectoryW(Wide(ExtendedLengthPath(path)), nullptr) != 0;
  }

  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    folder_.clear();  // a slot begins: its folder is asked anew
    if (HasNul(folder)) return 0;
    const std::u16string extended = ExtendedLengthPath(folder);
    const std::u16string pattern = extended + u"*.txt";
    WIN32_FIND_DATAW found{};
    ScopedFind search(FindFirstFileW(Wide(pattern), &found));
    if (!search) return 0;
    std::vector<std::u16string> doomed;
    do {
      // "*.txt" also matches 8.3 short names, so "a.txtold" (short name
      // A~1.TXT) would be caught; only a name that ends in ".txt" counts.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          EndsWithTxt(std::wstring_view(found.cFileName))) {
        doomed.push_back(extended + reinterpret_cast<const char16_t*>(found.cFileName));
      }
    } while (FindNextFileW(search.get(), &found));
    search.reset();
    // Delete after the search, so the search never sees its own deletions.
    const std::optional<std::u16string>& within = FolderFinalPath(FolderOf(pattern));
    int32_t kept = 0;
    for (const std::u16string& path : doomed) {
      if (RemoveEntry(path, within) == Removal::kFailed) ++kept;
    }
    return kept;
  }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    if (HasNul(path) || FileNameHasControlCharacter(path)) return nullptr;
    const std::u16string extended = ExtendedLengthPath(path);
    // A new file, never an old one written over: through a link it would land
    // outside the folder, and a hard link would carry it to its other name.
    const Removal removal = RemoveEntry(extended, FolderFinalPath(FolderOf(extended)));
    if (removal == Removal::kFailed || removal == Removal::kNotAFile) return nullptr;
    auto create = [&] {
      return CreateFileW(Wide(extended), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    ScopedFileHandle handle(create());
    // A name that exists without being seen is a dangling link under Wine.
    if (!handle && removal == Removal::kAbsent && GetLastError() == ERROR_FILE_EXISTS &&
        ReplaceLink(extended)) {
      handle.reset(create());
    }
    if (!handle) return nullptr;
    auto writer = std::make_unique<HandleWriter>(handle.get());
    handle.release();
    return writer;
  }

  bool RemoveFile(const std::u16string& path) override {
    if (HasNul(path)) return false;
    const std::u16string extended = ExtendedLengthPath(path);
    return RemoveEntry(extended, FolderFinalPath(FolderOf(extended))) == Removal::kRemoved;
  }

 private:
  // FinalPathWithin of the slot folder, asked once for the slot's every memo
  // rather than once for each. A folder swapped meanwhile makes its files
  // look like links, which are replaced by name, never written through.
  const std::optional<std::u16string>& FolderFinalPath(const std::u16string& folder) {
    if (folder != folder_) {
      folderFinal_ = FinalPathWithin(folder);
      folder_ = folder;
    }
    return folderFinal_;
  }

  std::u16string folder_;
  std::optional<std::u16string> folderFinal_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

}  // namespace boxferry
