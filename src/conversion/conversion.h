// The conversion run: ten Becky! mailbox slots into memo files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/file_system.h"
#include "host/current_settings.h"
#include "host/language.h"
#include "text/codepage.h"

namespace boxferry {

inline constexpr std::u16string_view kCompletionText = u"変換処理が終了しました。";
// The same, for the command line of a locale other than Japanese.
inline constexpr std::u16string_view kCompletionTextEnglish = u"The conversion has ended.";
inline constexpr std::u16string_view kAppTitle = u"Boxferry";

// How far the slot being converted has come.
struct SlotProgress {
  int16_t slot = 0;
  int32_t memosWritten = 0;
  uint64_t bytesRead = 0;     // of the slot's mailbox
  uint64_t mailboxBytes = 0;  // its size; 0 when the file system cannot tell
  // The slot's old memos are being deleted, before its mailbox is read: so
  // many have gone of so many that the listing found.
  bool deletingOldMemos = false;
  int64_t oldMemosDeleted = 0;
  int64_t oldMemosFound = 0;
};

// Watches a run from the thread it runs on: told how each slot with a mailbox
// goes (as it begins, as its old memos are deleted, as its mailbox is read,
// as it ends) and asked before each slot and each memo, and between the
// deletions of old memos (before each, or every few milliseconds where they
// go on several threads), whether the run is to stop. A stop keeps what is written: the memo in
// progress is finished, later slots are not touched; a slot stopped while
// its old memos are deleted has lost those deleted so far.
// Neither call may throw.
class RunWatcher {
 public:
  virtual void Progress(const SlotProgress& progress) = 0;
  virtual bool StopRequested() = 0;

 protected:
  ~RunWatcher() = default;
};

struct ConversionContext {
  const CurrentSettings& settings;
  const CodePage& codePage;
  FileSystem& fileSystem;
  RunWatcher* watcher = nullptr;  // none: the run goes to its end unseen
  // Why the run goes on without the lock of the runs into its folder
  // (FileSystem::LockRuns); reason kNone when it holds it.
  LockFailure unlocked{};
};

// What one slot did: the command line prints it, the completion message
// adds up its failures.
struct SlotReport {
  bool mailboxFound = false;
  // The mailbox could not be read to its end (a read error, or memory ran out).
  bool mailboxIncomplete = false;
  int32_t memosWritten = 0;
  int32_t memosFailed = 0;   // memos not created, or not written in full (and removed)
  int32_t oldMemosKept = 0;  // old memos that could not be deleted; they stay beside the new
  // The mailbox is there but could not be opened (no access, not a file):
  // the slot's memo folder is left as it is. mailboxError: why, as the
  // system said it (LastSystemError; 0 when it gave no reason).
  bool mailboxUnreadable = false;
  int32_t mailboxError = 0;
  // The memo folder could not be listed: its old memos could be neither
  // deleted nor counted.
  bool oldMemosUncounted = false;
  // The run stopped here, on its watcher's request: before the slot began
  // (nothing of it touched), while its old memos were deleted, or after its
  // memosWritten-th memo.
  bool stopped = false;
  // Messages whose header shows MIME encoding (encoded words, base64, a
  // charset such as ISO-2022-JP, multipart), copied as stored because
  // decoding is off. No failure: the completion message points to decoding.
  int32_t encodedAsStored = 0;
  // Stopped while its old memos were deleted: so many had gone, so many were
  // left.
  bool stoppedDeleting = false;
  int64_t oldMemosDeleted = 0;
  int64_t oldMemosLeft = 0;
  // The memo folder is that of this earlier slot of the run (a link to it,
  // say): nothing of it is touched, and the slot writes no memo.
  int16_t sameFolderAs = 0;
  bool Failed() const {
    return mailboxIncomplete || memosFailed > 0 || oldMemosKept > 0 || mailboxUnreadable ||
           oldMemosUncounted || sameFolderAs != 0;
  }
};

// What a run found missing, for the completion message; each is empty unless
// it happened. Paths are whole, made so against the current folder.
struct MissingInputs {
  std::u16string firstMailbox;     // no slot had a mailbox: the first one looked for
  std::u16string infoCarryFolder;  // the infoCarry Manager home folder does not exist
  LockFailure unlocked{};          // the run could not make sure that it ran alone
};

MissingInputs FindMissingInputs(const ConversionContext& context,
                                const std::array<SlotReport, 10>& reports);

// Who shows the completion message: the window's names the settings that
// help; the command line leaves that advice to lines of its own.
enum class ShownBy : uint8_t { kWindow, kCommandLine };

// The completion text and a line with the memos written in all, followed,
// when the run was stopped or something failed or was missing, by a blank
// line, a line that says where the run stopped, a line for each kind of
// failure that occurred and each input that was missing (in the window with
// a line that says where to set it), one when the run could not make sure
// that it ran alone, and for the window a line that points to decoding when
// mail was copied still encoded. In Japanese as the window shows it, or in
// English for the command line of another locale.
std::u16string CompletionMessage(const std::array<SlotReport, 10>& reports,
                                 const MissingInputs& missing = {},
                                 ShownBy shownBy = ShownBy::kWindow,
                                 Language language = Language::kJapanese);

// Messages of the run copied still MIME-encoded, decoding being off.
int64_t EncodedAsStored(const std::array<SlotReport, 10>& reports);

// What slot 1..10 reads, below the Becky! home folder ("User0\InBox.mbx"),
// and the folder it writes, below the infoCarry Manager home folder
// ("Becky1\").
std::u16string SlotMailboxName(int16_t slot);
std::u16string SlotMemoFolderName(int16_t slot);
// The memo folder as messages name it: "Becky1".
std::u16string MemoFolderShown(int16_t slot);

// The folder that a folder setting, a path prefix, names: up to its last
// separator; "" (the current folder) when it has none.
std::u16string FolderOfPrefix(const std::u16string& prefix);

// Converts slot 1..10. Never throws. With a stop requested before it
// begins, it returns a report that says so and touches nothing.
SlotReport ConvertMailbox(const ConversionContext& context, int16_t slot);

// Shows a message box (text, caption) and returns when the user has closed it.
using ShowMessage = std::function<void(std::u16string_view text, std::u16string_view caption)>;
using SlotDone = std::function<void(int16_t slot, const SlotReport& report)>;

// Slots 1 to 10 in order, up to the one where the watcher stopped it, then the
// completion message.
std::array<SlotReport, 10> RunConversion(const ConversionContext& context,
                                         const ShowMessage& showMessage,
                                         const SlotDone& slotDone = {});

}  // namespace boxferry
