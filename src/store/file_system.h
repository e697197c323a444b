// The file operations of the conversion. Paths are Windows paths in UTF-16
// (backslash separators); the POSIX implementation maps them onto the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/byte_stream.h"

namespace boxferry {

// Held by a conversion run: released when destroyed, and by the system when
// the process ends, however it ends.
class RunLock {
 public:
  virtual ~RunLock() = default;
};

// The file in the infoCarry Manager home folder whose lock a run holds. It
// does not end in ".txt", and lies outside the memo folders.
inline constexpr std::u16string_view kRunLockName = u"~boxferry.lock";

// Watches the deletion of a folder's old memos, from the thread that asked
// for it. Neither call may throw.
class DeletionWatcher {
 public:
  // deleted: the files and links deleted so far; found: how many the listing
  // found to delete, at least deleted.
  virtual void Deleted(int64_t deleted, int64_t found) = 0;
  // Asked between deletions: true ends the deletion at once, the rest of the
  // folder left as it is.
  virtual bool StopRequested() = 0;

 protected:
  ~DeletionWatcher() = default;
};

// Why a run got no lock of the runs, so that it may go on but cannot tell
// whether another runs beside it.
struct LockFailure {
  enum class Reason : uint8_t {
    kNone,         // none: the lock is held, or was not asked for
    kNotWritable,  // the file cannot be created or opened for writing there
    kUnsupported,  // the file system there takes no locks
    kFailed,       // the system refused the lock otherwise (error)
  };
  Reason reason = Reason::kNone;
  int64_t error = 0;  // the system's code (errno, GetLastError)
};

// What a run's try at the lock found.
struct RunLockResult {
  enum class State : uint8_t {
    // lock holds the folder for this run; or the folder does not exist, so
    // no run writes there (lock then holds nothing).
    kHeld,
    // Another run holds it: this one must change nothing.
    kBusy,
    // kRunLockName there is no regular file (a folder, a link, a FIFO or a
    // device): it is not opened through, and the run must change nothing.
    kNotAFile,
    // No lock can be had, for the reason in failure: the run may go on, and
    // must say so.
    kUnchecked,
  };
  State state = State::kHeld;
  std::unique_ptr<RunLock> lock;  // kHeld only
  LockFailure failure;            // kUnchecked only

  static RunLockResult Held(std::unique_ptr<RunLock> held) {
    return {State::kHeld, std::move(held), {}};
  }
  static RunLockResult Of(State state) { return {state, nullptr, {}}; }
  static RunLockResult Unchecked(LockFailure::Reason reason, int64_t error) {
    return {State::kUnchecked, nullptr, {reason, error}};
  }
};

// Which folder a path names, links followed: two paths of one folder (a
// link, a bind mount, another spelling) give equal identities.
struct FolderIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The most memos a memo pipeline holds on their way at once, each one open
// file at most.
inline constexpr size_t kMaxMemosInFlight = 64;

// Thrown by a file system's create when the process or the system has no
// file descriptor left: the same create may succeed once other files close.
struct TooManyOpenFiles {};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The lock of the runs into folder, the infoCarry Manager home folder
  // (ending with a separator; empty: the current folder), on the file
  // kRunLockName there, which it creates when missing and leaves; a link of
  // that name is never followed. Runs of either build, natively and under
  // Wine, exclude one another.
  virtual RunLockResult LockRuns(const std::u16string& folder) {
    static_cast<void>(folder);
    return RunLockResult::Held(std::make_unique<RunLock>());
  }
  // nullptr when the file cannot be opened (absent, no access) or is not a
  // regular file: a folder, a FIFO or a device is not read, and opening never
  // waits for one.
  virtual std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) = 0;
  // True when nothing of that name exists (it, or a folder on its way, is
  // absent); false when something does or the system cannot tell (no access
  // to a folder on its way). So a file that is there but cannot be opened is
  // told from one that is not there. A file system that knows only what it
  // opens may keep this.
  virtual bool IsMissing(const std::u16string& path) {
    static_cast<void>(path);
    return true;
  }
  // path made whole against the current folder, as the system would resolve
  // it, to name it to the user; path as it stands where that cannot be told.
  virtual std::u16string FullPath(const std::u16string& path) { return path; }
  // The identity of the folder path names (ending with a separator), or
  // nothing when it cannot be had. A file system that keeps this tells no
  // two folders alike.
  virtual std::optional<FolderIdentity> IdentifyFolder(const std::u16string& path) {
    static_cast<void>(path);
    return std::nullopt;
  }
  // Creates one folder level; false when it fails (as a rule: it exists).
  virtual bool CreateFolder(const std::u16string& path) = 0;
  // Deletes the entries directly in folder (which ends with a separator) whose
  // names match "*.txt" as Windows matches it, ignoring letter case: regular
  // files, and links themselves, never what they point to. Anything else (a
  // folder, a FIFO, a device) stays, and nothing below folder is touched.
  // The temporary files of memos that a run ended before their close go too.
  // Entries go as the listing finds them, and the folder is listed again
  // until a listing deletes nothing, so memory does not grow with the folder.
  // Returns how many of the files and links could not be deleted; 0 when the
  // folder does not exist; -1 when it exists but cannot be listed (its old
  // memos cannot be counted).
  virtual int32_t DeleteTxtFiles(const std::u16string& folder) = 0;
  // DeleteTxtFiles, telling watcher how it goes and ending early when it asks
  // to stop; then the count is of the files and links that failed so far. A
  // file system that keeps this deletes unwatched.
  virtual int32_t DeleteOldMemos(const std::u16string& folder, DeletionWatcher& watcher) {
    static_cast<void>(watcher);
    return DeleteTxtFiles(folder);
  }
  // A writer of the memo path. The memo is written under a temporary name of
  // its folder, which infoCarry Manager does not read, as a new regular file;
  // Close() gives it path's name, replacing the name itself (a file, or a
  // link, never what it points to), and is false, leaving nothing, when data
  // could not be written or the name not given. Call Close() only when
  // everything has been written: a writer destroyed without it leaves
  // nothing, and path's name untouched. nullptr when the name is refused (a
  // folder, a FIFO or a device holds it, or a control character) or the
  // temporary file cannot be created.
  virtual std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) = 0;
  // How many threads beside the run's may create, write and close memos, each
  // writer used by one thread at a time: as many as the process may run at
  // once (the memo pipeline starts a few at most); 0 (every call on the run's
  // thread) for a file system that keeps this.
  virtual unsigned MemoThreads() const { return 0; }
  // How many memo writers may be open at once, leaving room for the other
  // files of the process; at least 1.
  virtual size_t MemoFilesAtOnce() const { return kMaxMemosInFlight; }
  // Between the two, the memos that this thread's writers close get their
  // names if the first of them may, all as one step: a process being ended
  // names none of them, or every one even if its end comes meanwhile. Holds
  // on one thread nest. A file system that keeps these lets each close
  // decide alone.
  virtual void HoldNaming() noexcept {}
  virtual void ReleaseNaming() noexcept {}
  // A writer of the memo path as CreateForWriting makes it, or of fallback
  // (empty: none) where path's name is refused. A file system may find the
  // name refused only at the close, which then gives the memo fallback's
  // name; nullptr only when neither name can be had at the start.
  virtual std::unique_ptr<ByteWriter> CreateForWritingOr(const std::u16string& path,
                                                         const std::u16string& fallback) {
    std::unique_ptr<ByteWriter> writer = CreateForWriting(path);
    if (!writer && !fallback.empty()) writer = CreateForWriting(fallback);
    return writer;
  }
};

// For a program being ended by a signal or a console event: removes the
// temporary files of the memos being written. On POSIX no memo is created
// and none gets its name from then on: it first waits for the creates and
// closes under way on other threads, so it must not run on a thread that
// writes memos. On Windows it may run on any thread. Either way, the process
// must end right after.
void RemoveMemoInProgress() noexcept;

// The real file system of this platform.
FileSystem& SystemFileSystem();

}  // namespace boxferry
