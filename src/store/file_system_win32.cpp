#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/buffered_writer.h"
#include "store/file_system.h"
#include "store/txt_name.h"
#include "store/windows_path.h"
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

// The mailbox as opened, its size and identity checked again at each short
// read, the end among them: a file grown smaller (compacted by the mail
// client) or no longer under its name reads as not read to its end.
class HandleReader final : public ByteReader {
 public:
  HandleReader(HANDLE handle, std::u16string path, const BY_HANDLE_FILE_INFORMATION& opened)
      : handle_(handle), path_(std::move(path)), opened_(opened) {}
  ~HandleReader() override { CloseHandle(handle_); }
  HandleReader(const HandleReader&) = delete;
  HandleReader& operator=(const HandleReader&) = delete;

  std::optional<size_t> Read(char* buffer, size_t size) override {
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, wanted, &read, nullptr)) return std::nullopt;
    read_ += read;
    if (read < size && Changed(read == 0)) return std::nullopt;
    return read;
  }
  uint64_t Size() const override {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  }

 private:
  static uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

  // atEnd: no byte came, so all that was there at the open must have been read.
  bool Changed(bool atEnd) const {
    const uint64_t size = Join(opened_.nFileSizeHigh, opened_.nFileSizeLow);
    LARGE_INTEGER now{};
    if (!GetFileSizeEx(handle_, &now) || static_cast<uint64_t>(now.QuadPart) < size) return true;
    if (atEnd && read_ < size) return true;
    ScopedFileHandle named(CreateFileW(Wide(path_), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return !named || !GetFileInformationByHandle(named.get(), &info) ||
           info.dwVolumeSerialNumber != opened_.dwVolumeSerialNumber ||
           info.nFileIndexHigh != opened_.nFileIndexHigh ||
           info.nFileIndexLow != opened_.nFileIndexLow;
  }

  HANDLE handle_;
  const std::u16string path_;
  const BY_HANDLE_FILE_INFORMATION opened_;
  uint64_t read_ = 0;
};

// The temporary file of the memo being written, for a console event to
// remove: guarded, since the event runs on a thread of its own.
class MemoInProgress {
 public:
  MemoInProgress() { InitializeCriticalSection(&lock_); }
  MemoInProgress(const MemoInProgress&) = delete;
  MemoInProgress& operator=(const MemoInProgress&) = delete;

  // The lock is held while a memo's file is created or named, so the event
  // sees either the temporary file or none.
  class Held {
   public:
    explicit Held(MemoInProgress& owner) : owner_(owner) { EnterCriticalSection(&owner_.lock_); }
    ~Held() { LeaveCriticalSection(&owner_.lock_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    MemoInProgress& owner_;
  };

  void Note(const std::u16string& path) { path_ = path; }
  void Forget(const std::u16string& path) {
    if (path_ == path) path_.clear();
  }
  // Never leaves the lock: no memo is created or named after it.
  void Remove() {
    EnterCriticalSection(&lock_);
    if (!path_.empty()) DeleteFileW(Wide(path_));
  }

 private:
  CRITICAL_SECTION lock_;
  std::u16string path_;
};

MemoInProgress& InProgress() {
  static MemoInProgress inProgress;
  return inProgress;
}

bool DeleteOnClose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Gives the file of handle (opened with DELETE access) the name path, which
// replaces the name itself, a link or a hard link of it among them, never
// what it names.
bool RenameTo(HANDLE handle, const std::u16string& path) {
  const size_t bytes = path.size() * sizeof(char16_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, path.c_str(), bytes + sizeof(char16_t));
  return SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

// A new file of path's folder under a temporary name, opened for writing and
// renaming; FILE_SHARE_DELETE lets a console event delete it meanwhile.
// noted: the name goes to InProgress() while it is held.
ScopedFileHandle CreateTemporary(const std::u16string& path, std::u16string& temporary,
                                 bool noted) {
  // The deletion's threads replace links at once.
  static std::atomic<uint64_t> counter{0};
  const size_t slash = path.rfind(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = folder + TemporaryName(GetCurrentProcessId(), ++counter);
    std::optional<MemoInProgress::Held> held;
    if (noted) held.emplace(InProgress());
    ScopedFileHandle handle(CreateFileW(Wide(temporary), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle) {
      if (noted) InProgress().Note(temporary);
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  temporary.clear();
  return ScopedFileHandle();
}

// Wine looks a name up regardless of case: a name that is not there costs a
// read of its whole folder, which grows with every memo. A name of Wine's own
// form "\\?\unix\" + the Unix path is looked up as it is spelled, with no
// read of the folder. That form of folder (ending in a backslash); nothing on
// Windows, or where the Unix path would not come back the same through it (a
// backslash in it, bytes that are not UTF-8).
std::optional<std::u16string> WineExactFolder(const std::u16string& folder) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return std::nullopt;
  char* name = unixName(Wide(folder));
  if (!name) return std::nullopt;
  const std::string unix(name);
  HeapFree(GetProcessHeap(), 0, name);
  if (!unix.starts_with('/') || unix.find('\\') != std::string::npos) return std::nullopt;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, unix.data(),
                                         static_cast<int>(unix.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::u16string exact(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, unix.data(), static_cast<int>(unix.size()),
                      reinterpret_cast<wchar_t*>(exact.data()), length);
  std::replace(exact.begin(), exact.end(), u'/', u'\\');
  if (!exact.ends_with(u'\\')) exact.push_back(u'\\');
  return u"\\\\?\\unix" + exact;
}

// Names compared as the file system compares them, regardless of case.
struct CaseBlindLess {
  bool operator()(const std::u16string& left, const std::u16string& right) const {
    return CompareStringOrdinal(Wide(left), static_cast<int>(left.size()), Wide(right),
                                static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// A slot folder whose memos are named in Wine's exact form: the names of it
// that may clash with a memo's (what the deletion of old memos left, and the
// memos written since), each as the folder spells it. A memo whose name
// differs from one of them only in case takes that spelling, so it replaces
// the entry as a lookup regardless of case would.
struct ExactFolder {
  // The names held at most, about 200 bytes each, so that a slot of any size
  // keeps the run's memory bounded. Memos of one run differ in their numbers,
  // so a later memo never meets an earlier one; past the bound, only a memo
  // that meets an earlier one of the slot in another letter case would land
  // beside it instead of replacing it.
  static constexpr size_t kMaxNames = 16 * 1024;

  std::u16string folder;  // as the conversion names it, ending in a backslash
  std::u16string exact;   // WineExactFolder of it
  // true: a folder, which refuses the memo.
  std::map<std::u16string, bool, CaseBlindLess> names;

  // What the deletion left: every one of them is needed, so too many of them
  // leave the slot to the lookup regardless of case.
  bool KeepLeft(const std::u16string& name, bool isFolder) {
    if (names.size() >= kMaxNames) return false;
    names.emplace(name, isFolder);
    return true;
  }
  void NoteWritten(std::u16string name) {
    if (names.size() < kMaxNames) names.emplace(std::move(name), false);
  }
};

// The memo's temporary file, renamed to the memo's name before its close.
class HandleWriter final : public BufferedWriter {
 public:
  // named: the memo's name, noted in folder once the memo has it.
  HandleWriter(HANDLE handle, std::u16string temporary, std::u16string final,
               std::shared_ptr<ExactFolder> folder = nullptr, std::u16string named = {})
      : handle_(handle),
        temporary_(std::move(temporary)),
        final_(std::move(final)),
        folder_(std::move(folder)),
        named_(std::move(named)) {}
  ~HandleWriter() override { Abandon(); }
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
  // Renamed through its own handle, so the name is not looked up again; a
  // file that does not get its name is deleted at the close.
  bool CloseFile(bool keep) override {
    const MemoInProgress::Held held(InProgress());
    const bool named = keep && RenameTo(handle_, final_);
    if (!named) DeleteOnClose(handle_);
    const bool closed = CloseHandle(handle_) != 0;
    InProgress().Forget(temporary_);
    if (named && folder_) folder_->NoteWritten(std::move(named_));
    return named && closed;
  }

  HANDLE handle_;
  std::u16string temporary_;
  std::u16string final_;
  std::shared_ptr<ExactFolder> folder_;
  std::u16string named_;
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
// without it the drive's current folder would be meant. A path not in the
// extended form may part its names with slashes as well.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return u".";
  if (slash > 0 && path[slash - 1] == u':') return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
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

// Removes the name path, which is a link, without touching its target: a new
// empty file of the same folder is renamed onto it, which replaces the name
// itself, and is deleted. Wine refuses the rename onto a link to a folder, a
// FIFO or a device; such a link stays.
bool ReplaceLink(const std::u16string& path) {
  std::u16string spare;
  ScopedFileHandle handle = CreateTemporary(path, spare, false);
  if (!handle) return false;
  const bool replaced = RenameTo(handle.get(), path);
  // Whether renamed or not, the spare file goes.
  DeleteOnClose(handle.get());
  handle.reset();
  return replaced;
}

enum class Removal {
  kRemoved,
  kAbsent,    // nothing of that name can be seen (Wine: or a dangling link)
  kNotAFile,  // a folder, a FIFO or a device: it stays
  kFailed,    // a file or a link that could not be removed
};

// Removes the file or link path, never what a link points to. within is
// FinalPathWithin of the folder of path. Four calls, each a request to
// Wine's server, and none that Wine turns into several: the open; the final
// path, as under Wine a link opens as its target and only the handle's path
// tells it; the deletion through that handle, so that nothing put under the
// name in between goes instead; the close, which deletes.
Removal RemoveEntry(const std::u16string& path, const std::optional<std::u16string>& within) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Without FILE_FLAG_BACKUP_SEMANTICS no folder opens (the listing has
  // passed over folders; one put under the name since stays too). A FIFO or
  // a device may refuse DELETE access; it is then only looked at.
  ScopedFileHandle handle(CreateFileW(Wide(path), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD error = handle ? ERROR_SUCCESS : GetLastError();
  bool deletable = true;
  if (!handle && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    handle.reset(CreateFileW(Wide(path), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    deletable = false;
  }
  if (!handle) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removal::kAbsent
                                                                          : Removal::kFailed;
  }
  const std::optional<std::u16string> final = FinalPath(handle.get());
  const bool itself = within && final && *final == *within + NameOf(path);
  if (itself) {
    // Wine deletes at the close and says nothing when that fails (a folder
    // that the user cannot write, or made immutable): the deletion's next
    // search finds what stayed. Asking for the name here would cost a search
    // of the folder under Wine for every file.
    if (deletable && DeleteOnClose(handle.get())) return Removal::kRemoved;
    // Wine refuses it for a FIFO or a device, which is no file to delete.
    return GetFileType(handle.get()) != FILE_TYPE_DISK ? Removal::kNotAFile : Removal::kFailed;
  }
  // A link as Wine shows it (or a name not told for certain, which the
  // replacement removes all the same).
  handle.reset();
  return ReplaceLink(path) ? Removal::kRemoved : Removal::kFailed;
}

// The entries of one search, removed by a few threads at once: under Wine
// each removal waits for the server four times, and the waits of several
// threads overlap. The watcher is told and asked on the calling thread only.
class ParallelRemoval {
 public:
  ParallelRemoval(const std::optional<std::u16string>& within, DeletionWatcher* watcher,
                  int64_t& found)
      : within_(within), watcher_(watcher), found_(found) {}

  int64_t Deleted() const { return deleted_; }
  bool Stopped() const { return stopped_; }

  // Removes folder + each of names, results[i] for names[i]; false when the
  // watcher stopped it (the entries not reached keep kAbsent).
  bool RemoveAll(const std::u16string& folder, const std::vector<std::u16string>& names,
                 std::vector<Removal>& results) {
    results.assign(names.size(), Removal::kAbsent);
    next_ = 0;
    auto work = [&] {
      for (;;) {
        if (stop_.load(std::memory_order_relaxed)) return;
        const size_t i = next_.fetch_add(1);
        if (i >= names.size()) return;
        results[i] = RemoveEntry(folder + names[i], within_);
        if (results[i] == Removal::kRemoved) deleted_.fetch_add(1);
      }
    };
    std::vector<std::thread> threads;
    if (names.size() >= kThreadedFrom) {
      try {
        for (int i = 0; i < kThreads; ++i) {
          threads.emplace_back([&] {
            work();
            const std::lock_guard lock(mutex_);
            ++finished_;
            ended_.notify_one();
          });
        }
      } catch (...) {
        // No more threads: those that started, and this one, do the rest.
      }
    }
    if (threads.empty()) {
      // Few entries: one at a time here, asking before each.
      for (size_t i = 0; i < names.size(); ++i) {
        if (Stop()) break;
        results[i] = RemoveEntry(folder + names[i], within_);
        if (results[i] == Removal::kRemoved) deleted_.fetch_add(1);
        Tell();
      }
    } else {
      std::unique_lock lock(mutex_);
      while (finished_ < threads.size()) {
        ended_.wait_for(lock, std::chrono::milliseconds(20));
        lock.unlock();
        Tell();
        if (Stop()) stop_ = true;
        lock.lock();
      }
      lock.unlock();
      for (std::thread& thread : threads) thread.join();
      finished_ = 0;
    }
    Tell();
    return !stopped_;
  }

  // Before a deletion.
  bool Stop() {
    lastAsked_ = std::chrono::steady_clock::now();
    if (!stopped_ && watcher_ && watcher_->StopRequested()) stopped_ = true;
    return stopped_;
  }
  // Between searches, which take long only in a large folder: asked only
  // there, and when some time has passed since the last question. In a
  // small folder the questions are those before each deletion alone, as
  // many however slow the machine.
  bool StopBetweenSearches() {
    if (found_ < kLargeFolder ||
        std::chrono::steady_clock::now() - lastAsked_ < std::chrono::milliseconds(100)) {
      return stopped_;
    }
    return Stop();
  }
  void Tell() {
    if (!watcher_) return;
    const int64_t deleted = deleted_;
    found_ = std::max(found_, deleted);
    watcher_->Deleted(deleted, found_);
  }

 private:
  static constexpr int kThreads = 3;
  static constexpr size_t kThreadedFrom = 16;
  static constexpr int64_t kLargeFolder = 1000;  // old memos found so far

  const std::optional<std::u16string>& within_;
  DeletionWatcher* const watcher_;
  int64_t& found_;
  std::atomic<int64_t> deleted_{0};
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  bool stopped_ = false;
  std::chrono::steady_clock::time_point lastAsked_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable ended_;
  size_t finished_ = 0;
};

// Where the searches of the deletion start. Wine holds a search's whole
// listing, of the names its pattern matches, and reads the whole folder for
// each search, so the first goes by the names' first digit ("0" to "9"; as
// good as every memo's name starts with its number), then the rest (""),
// then the temporary files ("~"); in a folder of a hundred thousand memos
// or more, where a tenth of them would be a large listing, by their first
// two digits ("00" to "99"). The searches after it find what stayed: memos
// ("*") and temporary files.
std::vector<std::u16string> FirstStarts(bool large) {
  std::vector<std::u16string> starts;
  for (char16_t first = u'0'; first <= u'9'; ++first) {
    if (!large) {
      starts.push_back(std::u16string(1, first));
      continue;
    }
    for (char16_t second = u'0'; second <= u'9'; ++second) starts.push_back({first, second});
  }
  starts.push_back(u"");
  starts.push_back(u"~");
  return starts;
}
const std::vector<std::u16string> kLaterStarts = {u"*", u"~"};

// Of the memos numbered below 100,000, at most 1,111 have names that start
// with "10" (10, 100 to 109, 1000 to 1099, 10000 to 10999): more tell a folder
// of a hundred thousand memos or more.
constexpr std::u16string_view kProbeStart = u"10";
constexpr size_t kLargeFromProbe = 2000;

bool StartsWithDigits(std::u16string_view name, size_t count) {
  if (name.size() < count) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<ptrdiff_t>(count),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

class HandleRunLock final : public RunLock {
 public:
  explicit HandleRunLock(ScopedFileHandle handle) : handle_(std::move(handle)) {}

 private:
  ScopedFileHandle handle_;
};

// The run lock's file, opened itself (FILE_FLAG_OPEN_REPARSE_POINT), or
// made: an existing one is opened, else a new one created, never through
// OPEN_ALWAYS, which under Wine would create a dangling link's target. A
// name that neither opens nor can be created (such a link) leaves
// ERROR_FILE_EXISTS in error.
ScopedFileHandle OpenRunLockFile(const std::u16string& extended, DWORD& error) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  // Twice: another run may create the file between the two calls.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ScopedFileHandle handle(
        CreateFileW(Wide(extended), kAccess, kShareAll, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (handle) return handle;
    error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return handle;
    handle.reset(
        CreateFileW(Wide(extended), kAccess, kShareAll, nullptr, CREATE_NEW, kFlags, nullptr));
    if (handle) return handle;
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
    if (error != ERROR_FILE_EXISTS) return handle;
  }
  return ScopedFileHandle();
}

// Whether handle is a regular file of folder under its own name: no folder,
// pipe, device or link (on Windows opened itself, a reparse point; under
// Wine opened as its target, whose final path is another).
bool IsOwnRegularFile(HANDLE handle, const std::u16string& folder) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  const std::optional<std::u16string> within = FinalPathWithin(folder);
  const std::optional<std::u16string> final = FinalPath(handle);
  if (!within || !final) return true;  // not told: the lock goes on as before
  const std::u16string own = *within + std::u16string(kRunLockName);
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(final->c_str()),
                              static_cast<int>(final->size()),
                              reinterpret_cast<const wchar_t*>(own.c_str()),
                              static_cast<int>(own.size()), TRUE) == CSTR_EQUAL;
}

class Win32FileSystem final : public FileSystem {
 public:
  // A byte-range lock, which goes with the handle. Under Wine the server
  // takes it as a POSIX record lock of the Unix file as well, which the
  // native program's lock conflicts with.
  RunLockResult LockRuns(const std::u16string& folder) override {
    using State = RunLockResult::State;
    const std::u16string path = folder + std::u16string(kRunLockName);
    if (HasNul(path))
      return RunLockResult::Unchecked(LockFailure::Reason::kFailed, ERROR_INVALID_NAME);
    const std::u16string extended = ExtendedLengthPath(path);
    DWORD error = ERROR_SUCCESS;
    ScopedFileHandle handle = OpenRunLockFile(extended, error);
    if (!handle) {
      if (error == ERROR_FILE_EXISTS) return RunLockResult::Of(State::kNotAFile);
      if (error == ERROR_PATH_NOT_FOUND) return RunLockResult::Held(std::make_unique<RunLock>());
      const DWORD attributes = GetFileAttributesW(Wide(extended));
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return RunLockResult::Of(State::kNotAFile);
      }
      if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
        return RunLockResult::Unchecked(LockFailure::Reason::kNotWritable, error);
      }
      return RunLockResult::Unchecked(LockFailure::Reason::kFailed, error);
    }
    if (!IsOwnRegularFile(handle.get(), FolderOf(extended)))
      return RunLockResult::Of(State::kNotAFile);
    OVERLAPPED at{};
    if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)) {
      error = GetLastError();
      if (error == ERROR_LOCK_VIOLATION) return RunLockResult::Of(State::kBusy);
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        return RunLockResult::Unchecked(LockFailure::Reason::kUnsupported, error);
      }
      return RunLockResult::Unchecked(LockFailure::Reason::kFailed, error);
    }
    return RunLockResult::Held(std::make_unique<HandleRunLock>(std::move(handle)));
  }

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    if (HasNul(path)) return nullptr;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; the type is
    // checked as well, since a folder must never read as an empty mailbox, nor
    // a pipe or a device (Wine opens a FIFO without waiting) as a mailbox.
    const std::u16string extended = ExtendedLengthPath(path);
    ScopedFileHandle handle(CreateFileW(Wide(extended), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    auto reader = std::make_unique<HandleReader>(handle.get(), extended, info);
    handle.release();
    return reader;
  }

  std::u16string FullPath(const std::u16string& path) override {
    if (HasNul(path) || path.empty()) return path;
    std::u16string full(MAX_PATH, u'\0');
    for (;;) {
      const DWORD length = GetFullPathNameW(Wide(path), static_cast<DWORD>(full.size()),
                                            reinterpret_cast<wchar_t*>(full.data()), nullptr);
      if (length == 0) return path;
      if (length < full.size()) {
        full.resize(length);
        return full;
      }
      full.resize(length);
    }
  }

  bool IsMissing(const std::u16string& path) override {
    if (HasNul(path)) return false;
    if (GetFileAttributesW(Wide(ExtendedLengthPath(path))) != INVALID_FILE_ATTRIBUTES) {
      return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }

  // The volume serial number and the file index, the folder opened as a
  // link leads.
  std::optional<FolderIdentity> IdentifyFolder(const std::u16string& path) override {
    if (HasNul(path)) return std::nullopt;
    ScopedFileHandle handle(CreateFileW(Wide(ExtendedLengthPath(path)), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::nullopt;
    }
    return FolderIdentity{info.dwVolumeSerialNumber,
                          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

  bool CreateFolder(const std::u16string& path) override {
    return !HasNul(path) && CreateDirectoryW(Wide(ExtendedLengthPath(path)), nullptr) != 0;
  }

  int32_t DeleteTxtFiles(const std::u16string& folder) override { return Delete(folder, nullptr); }

  int32_t DeleteOldMemos(const std::u16string& folder, DeletionWatcher& watcher) override {
    return Delete(folder, &watcher);
  }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    if (HasNul(path) || FileNameHasControlCharacter(path)) return nullptr;
    if (exact_ && path.size() > exact_->folder.size() && path.starts_with(exact_->folder) &&
        path.find(u'\\', exact_->folder.size()) == std::u16string::npos) {
      return CreateInExactFolder(path.substr(exact_->folder.size()));
    }
    const std::u16string extended = ExtendedLengthPath(path);
    // A folder of that name would refuse the rename at the close; it refuses
    // the memo now, which can then take another name. Any other name is
    // replaced by the rename, never written through.
    const DWORD attributes = GetFileAttributesW(Wide(extended));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    std::u16string temporary;
    ScopedFileHandle handle = CreateTemporary(extended, temporary, true);
    if (!handle) return nullptr;
    auto writer = std::make_unique<HandleWriter>(handle.get(), std::move(temporary), extended);
    handle.release();
    return writer;
  }

 private:
  int32_t Delete(const std::u16string& folder, DeletionWatcher* watcher) {
    folder_.clear();  // a slot begins: its folder is asked anew
    exact_.reset();
    if (HasNul(folder)) return 0;
    const std::u16string extended = ExtendedLengthPath(folder);
    const std::u16string folderPath = FolderOf(extended + u"*");
    const std::optional<std::u16string>& within = FolderFinalPath(folderPath);
    auto exact = std::make_shared<ExactFolder>();
    if (const std::optional<std::u16string> exactFolder = WineExactFolder(folderPath)) {
      exact->folder = folder;
      exact->exact = *exactFolder;
    }
    // Under Wine the searches and the removals name the entries in the exact
    // form, which Wine looks up as spelled, with no read of the folder.
    const std::u16string& listed = exact->exact.empty() ? extended : exact->exact;
    // The names that a memo may meet are those of the last search, which
    // stay; the first search's names are not kept, as most of them go.
    bool overflowed = false;
    auto stay = [&](int32_t kept) {
      if (!exact->exact.empty() && !overflowed) exact_ = std::move(exact);
      return kept;
    };
    // The wanted entries of the search from start go to chunk (names, and
    // whether each is a folder), a bounded number at a time, so that no copy
    // of a whole listing is held; nullopt when the folder cannot be searched,
    // false when chunk stopped it. digits: how many a bucket's start has.
    std::vector<std::u16string> names;
    std::vector<bool> folders;
    auto search = [&](std::u16string_view start, size_t digits,
                      const auto& chunk) -> std::optional<bool> {
      const bool temporaries = start == u"~";
      const bool rest = start.empty();
      const bool all = start == u"*";
      const std::u16string pattern =
          listed +
          (temporaries ? u"~boxferry-*.tmp" : (all ? u"" : std::u16string(start)) + u"*.txt");
      names.clear();
      folders.clear();
      WIN32_FIND_DATAW found{};
      ScopedFind find(FindFirstFileW(Wide(pattern), &found));
      if (!find) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        return std::nullopt;
      }
      do {
        // A pattern also matches 8.3 short names ("*.txt" takes "a.txtold"
        // by its short name A~1.TXT), so the whole name is checked; the
        // rest are the memos whose names do not start as a bucket's do.
        const std::u16string_view name(reinterpret_cast<const char16_t*>(found.cFileName));
        const bool wanted =
            temporaries
                ? IsTemporaryName(name)
                : EndsWithTxt(name) &&
                      (all || (rest ? !StartsWithDigits(name, digits) : name.starts_with(start)));
        if (!wanted) continue;
        names.emplace_back(name);
        folders.push_back((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        if (names.size() == kChunk) {
          if (!chunk()) return false;
          names.clear();
          folders.clear();
        }
      } while (FindNextFileW(find.get(), &found));
      if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
      return names.empty() || chunk();
    };
    std::vector<Removal> results;
    size_t probed = 0;
    if (!search(kProbeStart, 0, [&] { return (probed += names.size()) < kLargeFromProbe; })) {
      probed = kLargeFromProbe;  // the search failed: the later ones tell
    }
    const std::vector<std::u16string> firstStarts = FirstStarts(probed >= kLargeFromProbe);
    const size_t digits = firstStarts.front().size();
    // A watched deletion first counts what it is to delete, for the share of
    // it done, by the same searches.
    int64_t found = 0;
    ParallelRemoval removal(within, watcher, found);
    if (watcher) {
      for (const std::u16string& start : firstStarts) {
        if (removal.StopBetweenSearches()) return stay(0);
        const std::optional<bool> searched = search(start, digits, [&] {
          found += static_cast<int64_t>(std::count(folders.begin(), folders.end(), false));
          return true;
        });
        if (!searched) return -1;
      }
      removal.Tell();
    }
    // Each chunk of a search goes once it is read, and the folder is
    // searched again while each search finds fewer to delete; what a search
    // finds as often as the one before stays. What stays for the later
    // searches is little.
    int64_t before = -1;
    for (;;) {
      int64_t tried = 0;
      int32_t memosTried = 0;
      int32_t failed = 0;  // of this search, for a stop
      exact->names.clear();
      overflowed = false;
      const bool first = before < 0;
      for (const std::u16string& start : first ? firstStarts : kLaterStarts) {
        const bool temporaries = start == u"~";
        if (removal.StopBetweenSearches()) return stay(failed);
        auto removeChunk = [&] {
          for (size_t i = 0; i < names.size(); ++i) {
            if (folders[i] && !temporaries && !exact->KeepLeft(names[i], true)) overflowed = true;
          }
          // Folders stay as they are.
          size_t files = 0;
          for (size_t i = 0; i < names.size(); ++i) {
            if (folders[i]) continue;
            if (files != i) names[files] = std::move(names[i]);
            ++files;
          }
          names.resize(files);
          const bool ended = removal.RemoveAll(listed, names, results);
          for (size_t i = 0; i < names.size(); ++i) {
            const Removal result = results[i];
            if (!temporaries && result != Removal::kAbsent &&
                (result != Removal::kRemoved || before >= 0)) {
              if (!exact->KeepLeft(names[i], false)) overflowed = true;
            }
            if (result == Removal::kFailed && !temporaries) ++failed;
            if (result != Removal::kRemoved && result != Removal::kFailed) continue;
            ++tried;
            if (!temporaries) ++memosTried;
          }
          return ended;
        };
        const std::optional<bool> searched = search(start, digits, removeChunk);
        if (!searched) return -1;
        if (!*searched) return stay(failed);
      }
      if (tried == 0) return stay(0);
      if (before >= 0 && tried >= before) return stay(memosTried);
      before = tried;
    }
  }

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

  // A memo of the slot folder listed last, under Wine: neither its temporary
  // name nor its own is looked up regardless of case, so no memo reads the
  // folder.
  std::unique_ptr<ByteWriter> CreateInExactFolder(const std::u16string& name) {
    const auto known = exact_->names.find(name);
    if (known != exact_->names.end() && known->second) return nullptr;
    const std::u16string final =
        exact_->exact + (known != exact_->names.end() ? known->first : name);
    std::u16string temporary;
    ScopedFileHandle handle = CreateTemporary(final, temporary, true);
    if (!handle) return nullptr;
    auto writer =
        std::make_unique<HandleWriter>(handle.get(), std::move(temporary), final, exact_, name);
    handle.release();
    return writer;
  }

  // The entries of a search removed at a time.
  static constexpr size_t kChunk = 4096;

  std::u16string folder_;
  std::optional<std::u16string> folderFinal_;
  // The slot folder whose memos are named in Wine's exact form; reset as
  // each slot begins.
  std::shared_ptr<ExactFolder> exact_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}

void RemoveMemoInProgress() noexcept { InProgress().Remove(); }

}  // namespace boxferry
