#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host/buffered_writer.h"
#include "store/file_system.h"
#include "host/fd_posix.h"
#include "host/host_path.h"
#include "host/scoped_posix.h"
#include "store/txt_name.h"
#include "store/windows_path.h"
#include "text/utf8.h"

namespace boxferry {

namespace {

// The mailbox as opened: a mail client may compact it (truncate it, or put
// a new file under its name) while it is read, and what is read after that
// is no message of either. So the size and the identity taken at the open
// are checked again at each short read, the end among them: a file grown
// smaller, or no longer under its name, reads as not read to its end.
class FdReader final : public ByteReader {
 public:
  FdReader(int fd, std::string path, const struct stat& opened)
      : fd_(fd), path_(std::move(path)), opened_(opened) {}
  ~FdReader() override { ::close(fd_); }
  FdReader(const FdReader&) = delete;
  FdReader& operator=(const FdReader&) = delete;

  std::optional<size_t> Read(char* buffer, size_t size) override {
    const std::optional<size_t> read = ReadSome(fd_, buffer, size);
    if (!read) return read;
    read_ += *read;
    if (*read < size && Changed(*read == 0)) return std::nullopt;
    return read;
  }
  uint64_t Size() const override {
    struct stat status {};
    return ::fstat(fd_, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
  }

 private:
  // atEnd: no byte came, so all that was there at the open must have been read.
  bool Changed(bool atEnd) const {
    struct stat now {};
    if (::fstat(fd_, &now) != 0 || now.st_size < opened_.st_size) return true;
    if (atEnd && read_ < static_cast<uint64_t>(opened_.st_size)) return true;
    struct stat named {};
    return ::stat(path_.c_str(), &named) != 0 || named.st_dev != opened_.st_dev ||
           named.st_ino != opened_.st_ino;
  }

  int fd_;
  const std::string path_;
  const struct stat opened_;
  uint64_t read_ = 0;
};

// The temporary files of the memos being written, for the end of the
// process to remove: fixed buffers, each claimed by one writer and marked
// noted only while it holds a whole path. Every memo on its way has a
// temporary file at most, and the rename of the one being named may need
// one more; a path that finds no room is not noted (the next run's deletion
// takes it).
struct MemoInProgress {
  static constexpr int kFree = 0, kClaimed = 1, kNoted = 2;
  char path[4096];
  std::atomic<int> state{kFree};
};
MemoInProgress gInProgress[kMaxMemosInFlight + 1];

// Once the process is being ended no memo file is created or named. Each
// create and each naming counts itself under way and then looks at the
// flag; the end sets the flag and then waits for the count to fall to 0, so
// that either sees the other.
std::atomic<bool> gEnding{false};
std::atomic<int> gUnderWay{0};

// A step under way inside another on the same thread (the closes of a
// naming hold) is let or not as the outer one was.
thread_local int tUnderWayDepth = 0;
thread_local bool tUnderWayAllowed = false;

class UnderWay {
 public:
  UnderWay() noexcept { Enter(); }
  ~UnderWay() { Leave(); }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;
  bool Allowed() const { return tUnderWayAllowed; }

  static void Enter() noexcept {
    if (tUnderWayDepth++ > 0) return;
    gUnderWay.fetch_add(1);
    tUnderWayAllowed = !gEnding.load();
  }
  static void Leave() noexcept {
    if (--tUnderWayDepth == 0) gUnderWay.fetch_sub(1);
  }
};

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Notes path before the file is created, so that no moment passes with the
// file made and not noted. The note's index, or -1.
int NoteInProgress(const std::string& path) {
  if (path.size() >= sizeof gInProgress[0].path) return -1;
  for (int i = 0; i < static_cast<int>(std::size(gInProgress)); ++i) {
    int expected = MemoInProgress::kFree;
    if (!gInProgress[i].state.compare_exchange_strong(expected, MemoInProgress::kClaimed)) {
      continue;
    }
    std::memcpy(gInProgress[i].path, path.c_str(), path.size() + 1);
    gInProgress[i].state = MemoInProgress::kNoted;
    return i;
  }
  return -1;
}

void ForgetInProgress(int& note) {
  if (note >= 0) gInProgress[note].state = MemoInProgress::kFree;
  note = -1;
}

std::atomic<uint64_t> gTemporaries{0};

// The next temporary name of this process in folder (ending in '/').
std::string NextTemporaryPath(const std::string& folder) {
  static const uint64_t process = static_cast<uint64_t>(::getpid());
  std::string temporary = folder;
  for (const char16_t c : TemporaryName(process, ++gTemporaries)) {
    temporary.push_back(static_cast<char>(c));
  }
  return temporary;
}

// A new file of folder (ending in '/') under a temporary name, noted for a
// signal handler before it exists. O_EXCL: never a file put there before, a
// link included; a name left by an earlier process of the same number is
// passed over.
ScopedFd CreateNamedTemporary(const std::string& folder, std::string& temporary, int& note) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = NextTemporaryPath(folder);
    note = NoteInProgress(temporary);
    ScopedFd fd(::open(temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd) return fd;
    const int error = errno;
    ForgetInProgress(note);
    if (OutOfDescriptors(error)) throw TooManyOpenFiles{};
    if (error != EEXIST) break;
  }
  return ScopedFd();
}

// What the deletion of a memo name removes: a file, or a link itself (its
// target stays), dangling ones included, since the memo created under that
// name would otherwise land at the target. A link to a folder stays, as it
// does on Windows; so do folders, FIFOs and devices.
enum class Entry { kAbsent, kRemovable, kOther };

Entry Classify(int dirFd, const char* name) {
  struct stat entry {};
  if (::fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Entry::kAbsent : Entry::kOther;
  }
  if (S_ISREG(entry.st_mode)) return Entry::kRemovable;
  if (!S_ISLNK(entry.st_mode)) return Entry::kOther;
  struct stat target {};
  const bool folder = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  return folder ? Entry::kOther : Entry::kRemovable;
}

// Links the unnamed file fd as name, never replacing one. linkat of the
// descriptor itself is the cheaper call, but older kernels refuse it
// (ENOENT) to a process without CAP_DAC_READ_SEARCH; the link through /proc,
// which costs a name look-up more, works for anyone. The first refusal that
// /proc then overcomes settles it for the process.
// name is relative to the folder descriptor folder, or AT_FDCWD.
bool LinkUnnamed(int fd, const char* name, int folder = AT_FDCWD) {
  static std::atomic<bool> direct{true};
  const bool tried = direct.load(std::memory_order_relaxed);
  if (tried) {
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
  }
  char self[32] = "/proc/self/fd/";
  const size_t prefix = std::strlen(self);
  *std::to_chars(self + prefix, self + sizeof self - 1, fd).ptr = '\0';
  if (::linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) != 0) return false;
  if (tried) direct.store(false, std::memory_order_relaxed);
  return true;
}

// The folder of the memos being written, open, so that their files are
// made and named without the walk down to it each time; shared by the
// writers of its memos, and closed with the last.
struct MemoFolder {
  std::string path;  // ending in '/'
  ScopedFd fd;
};

// The memo's file: unnamed (O_TMPFILE) where the host allows it, which a
// process that ends for any reason leaves nothing of, else under a
// temporary name. It gets the memo's name at the close, or the fallback's
// when something that a rename could not replace holds that name (a
// folder, a FIFO, a device, a link to a folder), which only a failed link
// makes worth looking for.
class FdWriter final : public BufferedWriter {
 public:
  // temporary is empty for an unnamed file; fallback is empty for none;
  // folder, final's, may be nullptr.
  FdWriter(int fd, std::string temporary, std::string final, std::u16string fallback, int note,
           std::shared_ptr<const MemoFolder> folder)
      : fd_(fd),
        temporary_(std::move(temporary)),
        final_(std::move(final)),
        fallback_(std::move(fallback)),
        note_(note),
        folder_(std::move(folder)) {}
  ~FdWriter() override { Abandon(); }
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

 private:
  bool WriteAll(const char* data, size_t size) override {
    return boxferry::WriteAll(fd_, std::string_view(data, size));
  }

  bool CloseFile(bool keep) override {
    const UnderWay underWay;
    keep = keep && underWay.Allowed();
    const std::string* named = nullptr;
    if (temporary_.empty()) {
      if (keep) named = NameUnnamed();
      if (::close(fd_) != 0 && named != nullptr) {
        ::unlink(named->c_str());
        named = nullptr;
      }
    } else {
      const bool closed = ::close(fd_) == 0;
      if (keep && closed) named = RenameTemporary();
      if (named == nullptr) ::unlink(temporary_.c_str());
      ForgetInProgress(note_);
    }
    return named != nullptr;
  }

  // The name to give after name is refused: the fallback's, made a host
  // path only then, or nullptr.
  const std::string* After(const std::string* name) {
    if (name != &final_ || fallback_.empty() || FileNameHasControlCharacter(fallback_)) {
      return nullptr;
    }
    std::optional<std::string> host = HostPath(fallback_);
    if (!host) return nullptr;
    fallbackHost_ = std::move(*host);
    return &fallbackHost_;
  }

  // The name given, or nullptr.
  const std::string* RenameTemporary() {
    for (const std::string* name = &final_; name != nullptr; name = After(name)) {
      if (Classify(AT_FDCWD, name->c_str()) == Entry::kOther) continue;
      return ::rename(temporary_.c_str(), name->c_str()) == 0 ? name : nullptr;
    }
    return nullptr;
  }

  // An unnamed file gets its name by a link, which never replaces; a name
  // that is taken (an old memo that stayed, or a link) is replaced by a
  // rename from a temporary name, which replaces the name itself, never what
  // a link names. The name given, or nullptr.
  const std::string* NameUnnamed() {
    for (const std::string* name = &final_; name != nullptr; name = After(name)) {
      const bool linked =
          name == &final_ && folder_
              ? LinkUnnamed(fd_, name->c_str() + folder_->path.size(), folder_->fd.get())
              : LinkUnnamed(fd_, name->c_str());
      if (linked) return name;
      // Whatever the link's error, a name that a rename could not replace
      // (or that cannot even be looked at, as one too long) falls back.
      const int error = errno;
      if (Classify(AT_FDCWD, name->c_str()) == Entry::kOther) continue;
      if (error != EEXIST) return nullptr;
      return ReplaceByRename(*name) ? name : nullptr;
    }
    return nullptr;
  }

  bool ReplaceByRename(const std::string& name) {
    const std::string folder = name.substr(0, name.rfind('/') + 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string temporary = NextTemporaryPath(folder);
      int note = NoteInProgress(temporary);
      if (!LinkUnnamed(fd_, temporary.c_str())) {
        const int error = errno;
        ForgetInProgress(note);
        if (error == EEXIST) continue;
        return false;
      }
      const bool renamed = ::rename(temporary.c_str(), name.c_str()) == 0;
      if (!renamed) ::unlink(temporary.c_str());
      ForgetInProgress(note);
      return renamed;
    }
    return false;
  }

  int fd_;
  std::string temporary_;
  std::string final_;
  std::u16string fallback_;
  std::string fallbackHost_;
  int note_;  // of the temporary name, or -1
  std::shared_ptr<const MemoFolder> folder_;
};

class FdRunLock final : public RunLock {
 public:
  explicit FdRunLock(ScopedFd fd) : fd_(std::move(fd)) {}

 private:
  ScopedFd fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // An open file description lock (F_OFD_SETLK) binds threads and
  // descriptors of one process too, and it conflicts with the POSIX record
  // locks that Wine's server takes for LockFileEx, so a program under Wine
  // and a native one exclude each other. It goes with the descriptor. The
  // file is opened without following a link (O_NOFOLLOW: a link, dangling
  // or not, fails with ELOOP) and without waiting for a FIFO's other end.
  RunLockResult LockRuns(const std::u16string& folder) override {
    using State = RunLockResult::State;
    using Reason = LockFailure::Reason;
    const auto host = HostPath(folder + std::u16string(kRunLockName));
    if (!host) return RunLockResult::Unchecked(Reason::kFailed, EINVAL);
    ScopedFd fd(::open(host->c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) {
      const int error = errno;
      if (error == ELOOP || error == EISDIR) return RunLockResult::Of(State::kNotAFile);
      if (error == ENOENT || error == ENOTDIR)
        return RunLockResult::Held(std::make_unique<RunLock>());
      if (error == EACCES || error == EPERM || error == EROFS) {
        return RunLockResult::Unchecked(Reason::kNotWritable, error);
      }
      return RunLockResult::Unchecked(Reason::kFailed, error);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return RunLockResult::Unchecked(Reason::kFailed, errno);
    if (!S_ISREG(status.st_mode)) return RunLockResult::Of(State::kNotAFile);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      if (error == EAGAIN || error == EACCES) return RunLockResult::Of(State::kBusy);
      // EINVAL: a kernel or file system without open file description locks.
      if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) {
        return RunLockResult::Unchecked(Reason::kUnsupported, error);
      }
      return RunLockResult::Unchecked(Reason::kFailed, error);
    }
    return RunLockResult::Held(std::make_unique<FdRunLock>(std::move(fd)));
  }

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    const auto host = HostPath(path);
    if (!host) return nullptr;
    struct stat opened {};
    ScopedFd fd = OpenRegularFile(*host, &opened);
    if (!fd) return nullptr;
    auto reader = std::make_unique<FdReader>(fd.get(), *host, opened);
    fd.release();
    return reader;
  }

  // A path that lies nowhere but in the current folder gets that folder
  // before it, as the host writes it.
  std::u16string FullPath(const std::u16string& path) override {
    const auto host = HostPath(path);
    if (!host || host->starts_with('/')) return path;
    std::string current(256, '\0');
    while (::getcwd(current.data(), current.size()) == nullptr) {
      if (errno != ERANGE) return path;
      current.resize(current.size() * 2);
    }
    current.resize(std::strlen(current.c_str()));
    if (!current.ends_with('/')) current += '/';
    return Utf16FromUtf8(current) + path;
  }

  bool IsMissing(const std::u16string& path) override {
    const auto host = HostPath(path);
    struct stat status {};
    return host && ::lstat(host->c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
  }

  // The device and inode numbers, the link followed.
  std::optional<FolderIdentity> IdentifyFolder(const std::u16string& path) override {
    const auto host = HostPath(path);
    struct stat status {};
    if (!host || ::stat(host->empty() ? "." : host->c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
      return std::nullopt;
    }
    return FolderIdentity{static_cast<uint64_t>(status.st_dev),
                          static_cast<uint64_t>(status.st_ino)};
  }

  bool CreateFolder(const std::u16string& path) override {
    const auto host = HostPath(path);
    return host && ::mkdir(host->c_str(), 0777) == 0;
  }

  int32_t DeleteTxtFiles(const std::u16string& folder) override { return Delete(folder, nullptr); }

  int32_t DeleteOldMemos(const std::u16string& folder, DeletionWatcher& watcher) override {
    return Delete(folder, &watcher);
  }

  // What memos share is a counter and the notes of temporary names, both
  // safe on any thread. A process that may run on one processor only takes
  // every step on the run's thread: threads there would only hand the
  // memos over.
  unsigned MemoThreads() const override {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cpus = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                         ? CPU_COUNT(&allowed)
                         : static_cast<int>(std::thread::hardware_concurrency());
    return cpus <= 1 ? 0 : static_cast<unsigned>(cpus);
  }

  void HoldNaming() noexcept override { UnderWay::Enter(); }
  void ReleaseNaming() noexcept override { UnderWay::Leave(); }

  // The descriptor limit less those open now (the standard streams, the
  // mailbox, the lock) and a few for what the libraries may open.
  size_t MemoFilesAtOnce() const override {
    constexpr size_t kSpare = 8;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return kMaxMemosInFlight;
    }
    const size_t open = OpenDescriptors();
    const size_t most = static_cast<size_t>(limit.rlim_cur);
    return most > open + kSpare ? std::min(most - open - kSpare, kMaxMemosInFlight) : 1;
  }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    if (FileNameHasControlCharacter(path)) return nullptr;
    const auto host = HostPath(path);
    if (!host) return nullptr;
    // What the rename at the close could not replace, as on Windows.
    if (Classify(AT_FDCWD, host->c_str()) == Entry::kOther) return nullptr;
    return Create(*host, std::u16string());
  }

  // The name is looked at only when the link at the close fails, as it does
  // for few memos: a look-up of a name that is absent costs about what
  // creating the file does.
  std::unique_ptr<ByteWriter> CreateForWritingOr(const std::u16string& path,
                                                 const std::u16string& fallback) override {
    std::optional<std::string> host;
    if (!FileNameHasControlCharacter(path)) host = HostPath(path);
    if (host) return Create(*host, fallback);
    return fallback.empty() ? nullptr : CreateForWriting(fallback);
  }

 private:
  static int32_t Delete(const std::u16string& folder, DeletionWatcher* watcher) {
    const auto host = HostPath(folder);
    if (!host) return 0;
    const ScopedDir dir(::opendir(host->c_str()));
    if (!dir) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    const int dirFd = ::dirfd(dir.get());
    auto listed = [](const dirent& entry, bool& memo) {
      const std::string_view name(entry.d_name);
      memo = EndsWithTxt(name);
      return (memo || IsTemporaryName(name)) && entry.d_type != DT_DIR;
    };
    // A watched deletion first counts what it is to delete, for the share
    // of it done; that listing costs little beside the deletions.
    int64_t found = 0;
    int64_t deletedAll = 0;
    if (watcher) {
      for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        bool memo = false;
        if (listed(*entry, memo)) ++found;
      }
      if (errno != 0) return -1;
      ::rewinddir(dir.get());
      watcher->Deleted(0, found);
    }
    // Each entry goes as it is listed. readdir may then miss entries, so the
    // folder is listed again until a listing deletes nothing; that last one
    // counts what stays. unlinkat never follows a link, and refuses a folder
    // put in meanwhile.
    for (;;) {
      int64_t deleted = 0;
      int32_t kept = 0;
      for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        bool memo = false;
        if (!listed(*entry, memo)) continue;
        if (Classify(dirFd, entry->d_name) != Entry::kRemovable) continue;
        if (watcher && watcher->StopRequested()) {
          watcher->Deleted(deletedAll, std::max(found, deletedAll));
          return kept;
        }
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
          ++deleted;
          ++deletedAll;
          // Told now and then: a deletion costs a few microseconds.
          if (watcher && deletedAll % 64 == 0) {
            watcher->Deleted(deletedAll, std::max(found, deletedAll));
          }
        } else if (errno != ENOENT && memo) {
          ++kept;
        }
      }
      if (errno != 0) return -1;
      if (deleted == 0) {
        if (watcher) watcher->Deleted(deletedAll, std::max(found, deletedAll));
        return kept;
      }
      ::rewinddir(dir.get());
    }
  }

  // The process's open descriptors; where /proc cannot tell, a guess.
  static size_t OpenDescriptors() {
    const ScopedDir dir(::opendir("/proc/self/fd"));
    if (!dir) return 16;
    size_t count = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (entry->d_name[0] != '.') ++count;
    }
    return count;  // the listing's own among them, for one more to spare
  }

  // The open folder of path's folder (ending in '/'), or nullptr where it
  // cannot be opened.
  // Every memo of a slot opens in the same folder: its threads share the
  // look without waiting for one another.
  std::shared_ptr<const MemoFolder> OpenFolder(const std::string& folder) {
    {
      const std::shared_lock<std::shared_mutex> lock(folderMutex_);
      if (folder_ && folder_->path == folder) return folder_;
    }
    const std::lock_guard<std::shared_mutex> lock(folderMutex_);
    if (folder_ && folder_->path == folder) return folder_;
    folder_.reset();
    ScopedFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    if (!fd) return nullptr;
    auto open = std::make_shared<MemoFolder>();
    open->path = folder;
    open->fd = std::move(fd);
    folder_ = std::move(open);
    return folder_;
  }

  std::unique_ptr<ByteWriter> Create(const std::string& host, std::u16string fallback) {
    const std::string folder = host.substr(0, host.rfind('/') + 1);
    // Linking an unnamed file needs /proc; without it, or where the file
    // system has no unnamed files, the file gets a temporary name.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    const UnderWay underWay;
    if (!underWay.Allowed()) return nullptr;
    std::string temporary;
    int note = -1;
    ScopedFd fd;
    std::shared_ptr<const MemoFolder> open;
    if (linkable) {
      open = OpenFolder(folder);
      constexpr int kFlags = O_WRONLY | O_TMPFILE | O_NOCTTY | O_CLOEXEC;
      fd.reset(open ? ::openat(open->fd.get(), ".", kFlags, 0666)
                    : ::open(folder.empty() ? "." : folder.c_str(), kFlags, 0666));
      if (!fd && OutOfDescriptors(errno)) throw TooManyOpenFiles{};
    }
    if (!fd) fd = CreateNamedTemporary(folder, temporary, note);
    if (!fd) return nullptr;
    auto writer = std::make_unique<FdWriter>(fd.get(), std::move(temporary), host,
                                             std::move(fallback), note, std::move(open));
    fd.release();
    return writer;
  }

  std::shared_mutex folderMutex_;
  std::shared_ptr<const MemoFolder> folder_;  // of the last memo made
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

void RemoveMemoInProgress() noexcept {
  gEnding.store(true);
  // A create or a naming takes a few system calls.
  while (gUnderWay.load() != 0) std::this_thread::yield();
  for (const MemoInProgress& memo : gInProgress) {
    if (memo.state == MemoInProgress::kNoted) ::unlink(memo.path);
  }
}

}  // namespace boxferry
