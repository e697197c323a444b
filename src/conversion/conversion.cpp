#include "conversion/conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/attempt.h"
#include "conversion/body_editor.h"
#include "conversion/memo_file.h"
#include "conversion/memo_title.h"
#include "mail/line_reader.h"
#include "mail/mailbox_reader.h"
#include "text/codepage.h"
#include "host/system_error.h"
#include "text/decimal.h"
#include "text/filled_text.h"

namespace boxferry {

namespace {

bool StopRequested(const ConversionContext& context) {
  return context.watcher != nullptr && context.watcher->StopRequested();
}

// The mailbox as the watcher sees it read: the slot's start, each read, each
// memo and the slot's end tell it how far the slot has come.
class WatchedReader final : public ByteReader {
 public:
  WatchedReader(ByteReader& mailbox, RunWatcher& watcher, int16_t slot, const SlotReport& report)
      : mailbox_(mailbox), watcher_(watcher), report_(report) {
    progress_.slot = slot;
    progress_.mailboxBytes = mailbox.Size();
    Tell();
  }

  std::optional<size_t> Read(char* buffer, size_t size) override {
    const std::optional<size_t> read = mailbox_.Read(buffer, size);
    if (read) progress_.bytesRead += *read;
    Tell();
    return read;
  }

  void Tell() {
    progress_.memosWritten = report_.memosWritten;
    watcher_.Progress(progress_);
  }

  // The slot's old memos being deleted; done: their deletion has ended.
  void TellDeletion(int64_t deleted, int64_t found, bool done) {
    progress_.deletingOldMemos = !done;
    progress_.oldMemosDeleted = deleted;
    progress_.oldMemosFound = found;
    Tell();
  }

 private:
  ByteReader& mailbox_;
  RunWatcher& watcher_;
  const SlotReport& report_;
  SlotProgress progress_;
};

// The deletion of the slot's old memos as the watcher sees it: told how far
// it has come, and asked between two deletions whether the run is to stop.
class WatchedDeletion final : public DeletionWatcher {
 public:
  WatchedDeletion(RunWatcher& watcher, WatchedReader& watched)
      : watcher_(watcher), watched_(watched) {}

  void Deleted(int64_t deleted, int64_t found) override {
    deleted_ = deleted;
    found_ = found;
    watched_.TellDeletion(deleted, found, false);
  }
  bool StopRequested() override {
    if (!stopped_) stopped_ = watcher_.StopRequested();
    return stopped_;
  }

  // Once the deletion has ended: what it did.
  void End(SlotReport& report) {
    watched_.TellDeletion(deleted_, found_, true);
    if (!stopped_) return;
    report.stopped = report.stoppedDeleting = true;
    report.oldMemosDeleted = deleted_;
    report.oldMemosLeft = std::max<int64_t>(found_ - deleted_, 0);
  }

 private:
  RunWatcher& watcher_;
  WatchedReader& watched_;
  int64_t deleted_ = 0;
  int64_t found_ = 0;
  bool stopped_ = false;
};

class SlotConversion final : private MailboxEvents, private MemoNaming {
 public:
  // Throws std::bad_alloc.
  SlotConversion(const ConversionContext& context, MemoPipeline& pipeline,
                 std::u16string destination, SlotReport& report, WatchedReader* watched)
      : context_(context),
        destination_(std::move(destination)),
        report_(report),
        watched_(watched),
        mime_(context.settings.options.decode != 0),
        memo_(pipeline, *this),
        editor_(context.settings.options, context.codePage, memo_),
        reader_(mime_ ? MailboxReader::Reading::kMime : MailboxReader::Reading::kStored,
                context.codePage, *this, editor_, MailboxReader::Titles::kAsSent) {}

  void Take(const LinePiece& piece) { reader_.Take(piece); }
  void Finish() { reader_.Finish(); }

  // The mailbox could not be read to its end, or memory ran out: the memo in
  // progress is cut short, so it fails and goes. Never throws.
  void Abandon() noexcept { memo_.Discard(); }

  // Waits until every memo of the slot is counted in the report. Never
  // throws.
  void Settle() noexcept { Count(memo_.Settle()); }

 private:
  void BodyBegins(std::string_view subjectLine, std::string_view dateLine) override {
    // Between two memos: where a stop takes effect, and the slot reads no
    // further.
    if (StopRequested(context_)) {
      report_.stopped = true;
      return;
    }
    ++messageCount_;
    if (reader_.StoredEncoded()) ++report_.encodedAsStored;
    memo_.Open(messageCount_, subjectLine, dateLine);
  }

  // Where the memo pipeline may take it, on a thread of its own.
  void Paths(int32_t number, std::string_view subjectLine, std::string_view dateLine,
             std::u16string& path, std::u16string& fallback) const override {
    MemoName name = MemoPaths(context_.settings, context_.codePage, destination_, number,
                              subjectLine, dateLine);
    path = std::move(name.path);
    fallback = std::move(name.fallback);
  }

  void MessageEnds() override {
    if (!memo_.IsOpen()) return;
    memo_.Close();
    if (watched_) {
      Count(memo_.SoFar());
      watched_->Tell();
    }
  }

  void Count(const MemoPipeline::Tally& tally) {
    report_.memosWritten = tally.written;
    report_.memosFailed = tally.failed;
  }

  const ConversionContext& context_;
  const std::u16string destination_;
  SlotReport& report_;
  WatchedReader* const watched_;  // only with a watcher
  const bool mime_;               // the mail is read as MIME mail
  MemoFile memo_;
  BodyEditor editor_;
  MailboxReader reader_;
  int32_t messageCount_ = 0;
};

}  // namespace

std::u16string SlotMailboxName(int16_t slot) {
  return u"User" + Decimal(slot - 1) + u"\\InBox.mbx";
}

std::u16string SlotMemoFolderName(int16_t slot) { return u"Becky" + Decimal(slot) + u"\\"; }

std::u16string MemoFolderShown(int16_t slot) {
  std::u16string folder = SlotMemoFolderName(slot);
  folder.pop_back();  // the separator
  return folder;
}

std::u16string FolderOfPrefix(const std::u16string& prefix) {
  const size_t separator = prefix.find_last_of(u"\\/");
  return separator == std::u16string::npos ? u"" : prefix.substr(0, separator + 1);
}

namespace {

// The memo folders of the slots converted so far in a run.
using SlotFolders = std::vector<std::pair<int16_t, FolderIdentity>>;

// The slot of folders whose memo folder is destination's, or 0; else
// destination's joins them.
int16_t EarlierSlotOfFolder(FileSystem& fileSystem, const std::u16string& destination, int16_t slot,
                            SlotFolders& folders) {
  const std::optional<FolderIdentity> identity = Attempt(
      [&] { return fileSystem.IdentifyFolder(destination); }, std::optional<FolderIdentity>());
  if (!identity) return 0;
  for (const auto& [earlier, folder] : folders) {
    if (folder == *identity) return earlier;
  }
  folders.emplace_back(slot, *identity);
  return 0;
}

// Converts the slot through pipeline, made here for the first slot that
// needs it.
SlotReport ConvertSlot(const ConversionContext& context, int16_t slot,
                       std::optional<MemoPipeline>& pipeline, SlotFolders& folders) {
  SlotReport report;
  if (StopRequested(context)) {
    report.stopped = true;
    return report;
  }
  std::optional<SlotConversion> conversion;
  try {
    const std::u16string mailboxPath = context.settings.appPath[0] + SlotMailboxName(slot);
    const std::u16string destination = context.settings.appPath[1] + SlotMemoFolderName(slot);
    FileSystem& fileSystem = context.fileSystem;

    ClearSystemError();
    const std::unique_ptr<ByteReader> mailbox = fileSystem.OpenForReading(mailboxPath);
    if (!mailbox) {
      // A mailbox that is there but cannot be read is a failure, not an absence.
      report.mailboxError = LastSystemError();
      report.mailboxUnreadable = Attempt([&] { return !fileSystem.IsMissing(mailboxPath); }, true);
      return report;
    }
    report.mailboxFound = true;
    std::optional<WatchedReader> watched;
    if (context.watcher) watched.emplace(*mailbox, *context.watcher, slot, report);

    Attempt([&] { return fileSystem.CreateFolder(destination); }, false);
    // Before anything is deleted: a folder that an earlier slot has written
    // would lose that slot's memos.
    report.sameFolderAs = EarlierSlotOfFolder(fileSystem, destination, slot, folders);
    if (report.sameFolderAs != 0) return report;
    std::optional<WatchedDeletion> deletion;
    if (watched) deletion.emplace(*context.watcher, *watched);
    const int32_t kept = Attempt(
        [&] {
          return deletion ? fileSystem.DeleteOldMemos(destination, *deletion)
                          : fileSystem.DeleteTxtFiles(destination);
        },
        0);
    if (kept < 0) {
      report.oldMemosUncounted = true;
    } else {
      report.oldMemosKept = kept;
    }
    if (deletion) {
      deletion->End(report);
      if (report.stopped) return report;
    }

    if (!pipeline) pipeline.emplace(fileSystem, fileSystem.MemoThreads());
    conversion.emplace(context, *pipeline, destination, report, watched ? &*watched : nullptr);
    LineReader reader(watched ? *watched : *mailbox);
    LinePiece piece;
    while (!report.stopped && reader.NextPiece(piece)) conversion->Take(piece);
    if (reader.ReadFailed()) {
      report.mailboxIncomplete = true;
      conversion->Abandon();
    } else if (!report.stopped) {
      conversion->Finish();
    }
    conversion->Settle();
    if (watched) watched->Tell();
  } catch (...) {
    // Out of memory, as a rule: the slot ends with what it has written.
    if (report.mailboxFound) report.mailboxIncomplete = true;
    if (conversion) {
      conversion->Abandon();
      conversion->Settle();
    }
  }
  return report;
}

}  // namespace

SlotReport ConvertMailbox(const ConversionContext& context, int16_t slot) {
  std::optional<MemoPipeline> pipeline;
  SlotFolders folders;
  return ConvertSlot(context, slot, pipeline, folders);
}

MissingInputs FindMissingInputs(const ConversionContext& context,
                                const std::array<SlotReport, 10>& reports) {
  MissingInputs missing;
  const bool anyMailbox = std::any_of(reports.begin(), reports.end(), [](const SlotReport& r) {
    return r.mailboxFound || r.mailboxUnreadable;
  });
  // A run stopped before its slots were all tried does not know that none has
  // a mailbox.
  const bool stopped =
      std::any_of(reports.begin(), reports.end(), [](const SlotReport& r) { return r.stopped; });
  const bool noMailbox = !anyMailbox && !stopped;
  FileSystem& fileSystem = context.fileSystem;
  if (noMailbox) {
    missing.firstMailbox = fileSystem.FullPath(context.settings.appPath[0] + SlotMailboxName(1));
  }
  // Without its home folder no slot writes a memo: it is looked for only then.
  const bool memoFailed = std::any_of(reports.begin(), reports.end(),
                                      [](const SlotReport& r) { return r.memosFailed > 0; });
  missing.unlocked = context.unlocked;
  const std::u16string home = FolderOfPrefix(context.settings.appPath[1]);
  if ((memoFailed || noMailbox) && !home.empty() && fileSystem.IsMissing(home)) {
    missing.infoCarryFolder = fileSystem.FullPath(home);
  }
  return missing;
}

int64_t EncodedAsStored(const std::array<SlotReport, 10>& reports) {
  int64_t encoded = 0;
  for (const SlotReport& report : reports) encoded += report.encodedAsStored;
  return encoded;
}

namespace {

// The lines of the completion message: as the window shows them, and in
// English for the command line of another locale.
struct CompletionLine {
  std::u16string_view japanese;
  std::u16string_view english;
};
// clang-format off
constexpr CompletionLine kMemosWritten{u"作成したメモ: {1} 件", u"memos written: {1}"};
constexpr CompletionLine kStoppedDeleting{
    u"中止した位置: {1} の古いメモの削除中 (削除済み {2} 件、残り {3} 件)",
    u"stopped at: {1}, deleting its old memos ({2} deleted, {3} left)"};
constexpr CompletionLine kStoppedAfter{u"中止した位置: {1} のメモ {2} 件の後",
                                       u"stopped at: {1}, after {2} memos"};
constexpr CompletionLine kStoppedBefore{u"中止した位置: {1} の前", u"stopped at: before {1}"};
constexpr CompletionLine kMemosFailed{u"作成できなかったメモ: {1} 件", u"memos not created: {1}"};
constexpr CompletionLine kSameFolder{u"他のスロットと同じフォルダ: {1} ({2} と同じ)",
                                     u"folder of another slot too: {1} (the same as {2})"};
constexpr CompletionLine kOldMemosKept{u"削除できなかった古いメモ: {1} 件",
                                       u"old memos not deleted: {1}"};
constexpr CompletionLine kFoldersUncounted{u"古いメモを数えられなかったフォルダ: {1} 個",
                                           u"folders whose old memos could not be counted: {1}"};
constexpr CompletionLine kMailboxesIncomplete{u"最後まで読めなかったメールボックス: {1} 個",
                                              u"mailboxes not read to their end: {1}"};
constexpr CompletionLine kNoMailbox{u"メールボックスのあるスロット: なし (最初に探したファイル: {1})",
                                    u"slots with a mailbox: none (the first looked for: {1})"};
constexpr CompletionLine kSetBecky{u"設定(S) で Becky! のフォルダを指定してください。",
                                   u"Set the Becky! folder with 設定(S)."};
constexpr CompletionLine kNoInfoCarry{u"見つからなかった InfoCarry Manager のフォルダ: {1}",
                                      u"infoCarry Manager folder not found: {1}"};
constexpr CompletionLine kSetInfoCarry{
    u"設定(S) で InfoCarry Manager のフォルダを指定してください。",
    u"Set the infoCarry Manager folder with 設定(S)."};
constexpr CompletionLine kUnchecked{u"同時実行を確認できませんでした: {1}",
                                    u"could not make sure that no other run converts: {1}"};
constexpr CompletionLine kLockNotWritable{
    u"InfoCarry Manager のフォルダに ~boxferry.lock を書き込めません",
    u"~boxferry.lock cannot be written in the infoCarry Manager folder"};
constexpr CompletionLine kLockUnsupported{
    u"InfoCarry Manager のフォルダのファイルシステムがロックに対応していません",
    u"the file system of the infoCarry Manager folder takes no locks"};
constexpr CompletionLine kLockFailed{u"~boxferry.lock をロックできません (エラー {1})",
                                     u"~boxferry.lock cannot be locked (error {1})"};
constexpr CompletionLine kEncoded{
    u"MIME で符号化されたメール: {1} 通 (設定の「件名と本文をMIMEﾃﾞｺｰﾄﾞする」で読めるようになります)",
    u"mail still MIME-encoded: {1} (件名と本文をMIMEﾃﾞｺｰﾄﾞする in the settings reads it)"};
// clang-format on

}  // namespace

std::u16string CompletionMessage(const std::array<SlotReport, 10>& reports,
                                 const MissingInputs& missing, ShownBy shownBy, Language language) {
  const auto line = [language](const CompletionLine& words,
                               std::initializer_list<std::u16string_view> fills) {
    return u"\n" +
           FilledText(language == Language::kJapanese ? words.japanese : words.english, fills);
  };
  int64_t memosWritten = 0;
  int64_t memosFailed = 0;
  int64_t oldMemosKept = 0;
  int64_t mailboxesIncomplete = 0;
  int64_t foldersUncounted = 0;
  for (const SlotReport& report : reports) {
    memosWritten += report.memosWritten;
    memosFailed += report.memosFailed;
    oldMemosKept += report.oldMemosKept;
    if (report.mailboxIncomplete || report.mailboxUnreadable) ++mailboxesIncomplete;
    if (report.oldMemosUncounted) ++foldersUncounted;
  }
  const bool sharedFolder = std::any_of(
      reports.begin(), reports.end(), [](const SlotReport& report) { return report.sameFolderAs; });
  const auto stopped = std::find_if(reports.begin(), reports.end(),
                                    [](const SlotReport& report) { return report.stopped; });
  const bool window = shownBy == ShownBy::kWindow;
  const int64_t encoded = window ? EncodedAsStored(reports) : 0;
  std::u16string text(language == Language::kJapanese ? kCompletionText : kCompletionTextEnglish);
  text += line(kMemosWritten, {Decimal(memosWritten)});
  const LockFailure::Reason unlocked = missing.unlocked.reason;
  if (stopped == reports.end() && memosFailed == 0 && oldMemosKept == 0 &&
      mailboxesIncomplete == 0 && foldersUncounted == 0 && !sharedFolder &&
      missing.firstMailbox.empty() && missing.infoCarryFolder.empty() &&
      unlocked == LockFailure::Reason::kNone && encoded == 0) {
    return text;
  }
  text += u"\n";
  if (stopped != reports.end()) {
    const std::u16string folder =
        MemoFolderShown(static_cast<int16_t>(stopped - reports.begin() + 1));
    if (stopped->stoppedDeleting) {
      text += line(kStoppedDeleting,
                   {folder, Decimal(stopped->oldMemosDeleted), Decimal(stopped->oldMemosLeft)});
    } else if (stopped->mailboxFound) {
      text += line(kStoppedAfter, {folder, Decimal(stopped->memosWritten)});
    } else {
      text += line(kStoppedBefore, {folder});
    }
  }
  if (memosFailed > 0) text += line(kMemosFailed, {Decimal(memosFailed)});
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].sameFolderAs == 0) continue;
    text += line(kSameFolder, {MemoFolderShown(static_cast<int16_t>(i + 1)),
                               MemoFolderShown(reports[i].sameFolderAs)});
  }
  if (oldMemosKept > 0) text += line(kOldMemosKept, {Decimal(oldMemosKept)});
  if (foldersUncounted > 0) text += line(kFoldersUncounted, {Decimal(foldersUncounted)});
  if (mailboxesIncomplete > 0) text += line(kMailboxesIncomplete, {Decimal(mailboxesIncomplete)});
  if (!missing.firstMailbox.empty()) {
    text += line(kNoMailbox, {missing.firstMailbox});
    if (window) text += line(kSetBecky, {});
  }
  if (!missing.infoCarryFolder.empty()) {
    text += line(kNoInfoCarry, {missing.infoCarryFolder});
    if (window) text += line(kSetInfoCarry, {});
  }
  if (unlocked != LockFailure::Reason::kNone) {
    const CompletionLine& why = unlocked == LockFailure::Reason::kNotWritable   ? kLockNotWritable
                                : unlocked == LockFailure::Reason::kUnsupported ? kLockUnsupported
                                                                                : kLockFailed;
    // The reason's own line, without its line break, fills the blank.
    text += line(kUnchecked, {line(why, {Decimal(missing.unlocked.error)}).substr(1)});
  }
  if (encoded > 0) text += line(kEncoded, {Decimal(encoded)});
  return text;
}

std::array<SlotReport, 10> RunConversion(const ConversionContext& context,
                                         const ShowMessage& showMessage, const SlotDone& slotDone) {
  std::array<SlotReport, 10> reports{};
  {
    // The slots share one pipeline, whose threads start once for the run.
    std::optional<MemoPipeline> pipeline;
    SlotFolders folders;
    for (int slot = 1; slot <= 10; ++slot) {
      SlotReport& report = reports[static_cast<size_t>(slot - 1)];
      report = ConvertSlot(context, static_cast<int16_t>(slot), pipeline, folders);
      if (slotDone) slotDone(static_cast<int16_t>(slot), report);
      if (report.stopped) break;
    }
  }
  if (showMessage) {
    std::u16string text;
    try {
      text = CompletionMessage(reports, FindMissingInputs(context, reports));
    } catch (...) {
      // Out of memory: the completion text at least, which needs none.
    }
    showMessage(text.empty() ? kCompletionText : text, kAppTitle);
  }
  return reports;
}

}  // namespace boxferry
