#include "conversion/conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mail/line_reader.h"
#include "conversion/memo_title.h"
#include "mail/mime_message.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/decimal.h"
#include "text/narrow.h"
#include "text/tools.h"

namespace boxferry {

namespace {

// Mailbox lines are code page 932 bytes. The space 0x20, the dot 0x2E and the
// colon 0x3A are never the trail byte of a double-byte character, so lines
// are trimmed and split on bytes without decoding them.

// Calls visit with blocks of spaces, count of them in all: long runs of
// spaces are held as counts, not as bytes.
template <typename Visit>
void ForEachSpaceBlock(uint64_t count, Visit visit) {
  static constexpr auto kSpaces = [] {
    std::array<char, 4096> spaces{};
    spaces.fill(' ');
    return spaces;
  }();
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kSpaces.size()));
    visit(std::string_view(kSpaces.data(), n));
    count -= n;
  }
}

// The header name: everything before the first colon, untrimmed.
std::string_view HeaderName(std::string_view line) { return line.substr(0, line.find(':')); }

// Where edited body text goes, piece by piece.
class EditedText {
 public:
  virtual void Write(std::string_view bytes) = 0;

 protected:
  ~EditedText() = default;
};

// EditBodyLine over a line given in pieces. Runs of spaces are held as counts
// until the line shows whether more follows, so no part of a line is held,
// however long.
class BodyLineEditor {
 public:
  // Throws std::bad_alloc (the narrowing table and buffer); editing never
  // throws.
  explicit BodyLineEditor(const ConversionContext& context)
      : narrow_(context.settings.options.dtAnk != 0),
        trimLeft_(context.settings.options.dtSpc != 0) {
    if (narrow_) {
      narrower_.emplace(context.codePage);
      narrowed_.reserve(AnsiNarrower::Room(kSlice));
    }
  }

  // A whole line: Append, then End. A line with no edit to make, or with
  // nothing in it to narrow, goes on as it is without being copied.
  bool Line(std::string_view bytes, EditedText& out) {
    if (spaces_ != 0 || text_ || (narrow_ && !IsAsciiBytes(bytes))) {
      Append(bytes, out);
      return End(out);
    }
    const size_t last = bytes.find_last_not_of(' ');
    if (last == std::string_view::npos) return false;
    const size_t first = trimLeft_ ? bytes.find_first_not_of(' ') : 0;
    out.Write(bytes.substr(first, last + 1 - first));
    return true;
  }

  void Append(std::string_view bytes, EditedText& out) {
    const size_t last = bytes.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      spaces_ += bytes.size();
      return;
    }
    text_ = true;
    ForEachSpaceBlock(spaces_, [&](std::string_view block) { Narrow(block, out); });
    Narrow(bytes.substr(0, last + 1), out);
    spaces_ = bytes.size() - last - 1;
  }

  // The end of the line: its trailing spaces go. True when it held more than
  // spaces; a line of spaces only writes nothing.
  bool End(EditedText& out) {
    if (narrower_ && narrower_->Holding()) {
      narrowed_.clear();
      narrower_->Finish(narrowed_);
      Edited(narrowed_, out);
    }
    const bool text = text_;
    text_ = false;
    spaces_ = 0;
    started_ = false;
    editedSpaces_ = 0;
    return text;
  }

 private:
  // Narrowing goes this much at a time, into a buffer that never grows.
  static constexpr size_t kSlice = 16 * 1024;

  // Right-trimmed text on its way to narrowing; ASCII passes as it is.
  void Narrow(std::string_view bytes, EditedText& out) {
    if (!narrow_) {
      Edited(bytes, out);
      return;
    }
    for (size_t at = 0; at < bytes.size(); at += kSlice) {
      const std::string_view slice = bytes.substr(at, kSlice);
      if (!narrower_->Holding() && IsAsciiBytes(slice)) {
        Edited(slice, out);
        continue;
      }
      narrowed_.clear();
      narrower_->Append(slice, narrowed_);
      Edited(narrowed_, out);
    }
  }

  // Narrowed text; with dtSpc it loses its leading spaces and, at the line's
  // end, the trailing ones (narrowing makes spaces of full-width ones).
  void Edited(std::string_view bytes, EditedText& out) {
    if (!trimLeft_) {
      out.Write(bytes);
      return;
    }
    if (!started_) {
      const size_t first = bytes.find_first_not_of(' ');
      if (first == std::string_view::npos) return;
      bytes.remove_prefix(first);
      started_ = true;
    }
    const size_t last = bytes.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      editedSpaces_ += bytes.size();
      return;
    }
    ForEachSpaceBlock(editedSpaces_, [&](std::string_view block) { out.Write(block); });
    out.Write(bytes.substr(0, last + 1));
    editedSpaces_ = bytes.size() - last - 1;
  }

  const bool narrow_;
  const bool trimLeft_;
  std::optional<AnsiNarrower> narrower_;
  std::string narrowed_;
  bool text_ = false;     // a byte other than a space has come
  uint64_t spaces_ = 0;   // read since the last other byte
  bool started_ = false;  // edited text other than spaces has come
  uint64_t editedSpaces_ = 0;
};

// A step of the slot that fails is skipped and the slot goes on, whether the
// file system reports the failure or throws.
template <typename Step, typename Result>
Result Attempt(Step&& step, Result fallback) {
  try {
    return step();
  } catch (...) {
    return fallback;
  }
}

// The memo being written. A memo that could not be written in full never
// gets its name, so infoCarry Manager never picks up a cut memo.
class MemoFile final : public EditedText {
 public:
  explicit MemoFile(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

  bool IsOpen() const { return writer_ != nullptr; }

  void Open(const std::u16string& path) {
    writer_ =
        Attempt([&] { return fileSystem_.CreateForWriting(path); }, std::unique_ptr<ByteWriter>{});
    complete_ = true;
  }

  void Write(std::string_view bytes) override {
    if (!writer_ || !complete_) return;
    if (!Attempt([&] { return writer_->Write(bytes); }, false)) complete_ = false;
  }
  void EndLine() { Write("\r\n"); }

  // True when the memo is written in full under its name; otherwise it is
  // gone.
  bool Close() {
    const bool closed = complete_ && Attempt([&] { return writer_->Close(); }, false);
    writer_.reset();
    return closed;
  }

  // The memo is cut short (the mailbox ended in error): it goes.
  void Discard() { writer_.reset(); }

 private:
  FileSystem& fileSystem_;
  std::unique_ptr<ByteWriter> writer_;
  bool complete_ = true;
};

class SlotConversion final : private BodyLineSink {
 public:
  SlotConversion(const ConversionContext& context, std::u16string destination, SlotReport& report)
      : context_(context),
        destination_(std::move(destination)),
        report_(report),
        memo_(context.fileSystem),
        editor_(context) {
    if (context.settings.options.decode != 0) {
      mime_ = std::make_unique<MimeMessage>(context.codePage);
      mime_->Begin();
    }
  }

  void Piece(const LinePiece& piece) {
    if (inBody_) {
      StoredBodyPiece(piece);
    } else {
      HeaderPiece(piece);
    }
  }

  // A last message without a terminator line still gets its memo closed.
  void Finish() {
    if (inBody_) EndMessage();
  }

  // The mailbox could not be read to its end, or memory ran out: the memo in
  // progress is cut short, so it fails and goes. Never throws.
  void Abandon() noexcept {
    if (!memo_.IsOpen()) return;
    memo_.Discard();
    ++report_.memosFailed;
  }

 private:
  // A header line: only Subject and Date are kept, from the line's first
  // piece. A line of spaces ends the header, whatever its length.
  void HeaderPiece(const LinePiece& piece) {
    if (piece.first) {
      headerSpaces_ = piece.bytes.find_first_not_of(' ') == std::string_view::npos;
      headerStart_ = piece.bytes.size();
      if (!headerSpaces_) HeaderLine(piece.last ? piece.bytes : CutAtCharacter(piece.bytes));
    } else if (headerSpaces_ && piece.bytes.find_first_not_of(' ') != std::string_view::npos) {
      // Spaces beyond the first piece, then text: a header line after all,
      // kept by its start, which was spaces.
      headerSpaces_ = false;
      if (mime_) mime_->HeaderLine(std::string(headerStart_, ' '));
    }
    if (piece.last && headerSpaces_) {
      BeginMemo();
      inBody_ = true;
    }
  }

  // A header line as kept: whole, or its start when it is longer than that.
  void HeaderLine(std::string_view line) {
    if (mime_) {
      mime_->HeaderLine(line);
    } else if (const std::string_view name = HeaderName(line); name == "Subject") {
      subjectLine_ = line;
    } else if (name == "Date") {
      dateLine_ = line;
    }
  }

  static std::string_view CutAtCharacter(std::string_view bytes) {
    return bytes.substr(0, WholeCharacterBytes932(bytes));
  }

  // A stored body line. Until it shows more than spaces and one dot it may
  // be the terminator, so a long start of that kind is held (its first piece,
  // then counts of spaces around a dot) and given on once the line proves
  // ordinary.
  void StoredBodyPiece(const LinePiece& piece) {
    // Most lines start with neither a space nor a dot: no terminator.
    if (piece.first && !piece.bytes.empty() && piece.bytes[0] != ' ' && piece.bytes[0] != '.') {
      BodyPiece(piece.bytes, piece.last);
      return;
    }
    if (piece.first) {
      const std::string_view trimmed = TrimOf(piece.bytes, " ");
      if (piece.last && trimmed == ".") {
        EndMessage();
      } else if (piece.last || (!trimmed.empty() && trimmed != ".")) {
        BodyPiece(piece.bytes, piece.last);
      } else {
        lineStart_.assign(piece.bytes);
        held_ = {};
        held_.dot = !trimmed.empty();
        holding_ = true;
      }
      return;
    }
    if (!holding_) {
      BodyPiece(piece.bytes, piece.last);
      return;
    }
    std::string_view rest = piece.bytes;
    for (;;) {
      const size_t spaces = std::min(rest.find_first_not_of(' '), rest.size());
      (held_.dot ? held_.spacesAfterDot : held_.spacesBeforeDot) += spaces;
      rest.remove_prefix(spaces);
      if (rest.empty() || rest[0] != '.' || held_.dot) break;
      held_.dot = held_.dotAfterStart = true;
      rest.remove_prefix(1);
    }
    if (rest.empty() && !piece.last) return;
    holding_ = false;
    if (rest.empty() && held_.dot) {
      EndMessage();
      return;
    }
    // An ordinary line, or a blank one: what was held goes on as it came.
    BodyPiece(lineStart_, false);
    const auto spaces = [&](std::string_view block) { BodyPiece(block, false); };
    ForEachSpaceBlock(held_.spacesBeforeDot, spaces);
    if (held_.dotAfterStart) BodyPiece(".", false);
    ForEachSpaceBlock(held_.spacesAfterDot, spaces);
    BodyPiece(rest, piece.last);
  }

  // The terminator is a stored line; decoded, the other stored lines become
  // text lines first.
  void BodyPiece(std::string_view bytes, bool last) {
    if (mime_) {
      mime_->BodyPiece(bytes, last, *this);
    } else {
      TextPiece(bytes, last);
    }
  }

  // A line of the memo's text, stored or decoded: runs of blank lines come
  // out as one.
  void TextPiece(std::string_view bytes, bool last) {
    if (!last) {
      editor_.Append(bytes, memo_);
      return;
    }
    const bool text = editor_.Line(bytes, memo_);
    if (text || !previousBlank_) memo_.EndLine();
    previousBlank_ = !text;
  }

  void BodyLine(std::string_view line) override { TextPiece(line, true); }

  void EndMessage() {
    if (mime_) mime_->EndBody(*this);
    EndMemo();
    previousBlank_ = false;
    dateLine_.clear();
    subjectLine_.clear();
    inBody_ = false;
    if (mime_) mime_->Begin();
  }

  void BeginMemo() {
    if (mime_) {
      mime_->EndHeader();
      dateLine_ = mime_->DateLine();
      subjectLine_ = mime_->SubjectLine();
    }
    ++messageCount_;
    // A real title is always titleWidth bytes, so the number alone never
    // names another memo of the slot.
    const std::u16string number = Decimal(messageCount_, 3);
    std::u16string title = Attempt(
        [&] {
          const CodePage& codePage = context_.codePage;
          return MakeMemoTitle(context_.settings, codePage, messageCount_,
                               codePage.ToUnicode(dateLine_), codePage.ToUnicode(subjectLine_));
        },
        std::u16string{});
    // Only the subject is cleaned of the characters a file name may not hold;
    // the time part keeps a Date line's characters, so a separator or a colon
    // there would name a file in a sub-folder or a stream of another file, and
    // a wildcard or quote is a name that Windows refuses but POSIX takes.
    // Such a title names no memo, and the number alone does, on every system.
    if (title.empty() || title.find_first_of(kRefusedFileNameChars) != std::u16string::npos) {
      title = number;
    }
    memo_.Open(destination_ + title + u".txt");
    // A name the file system refuses (a control character from the subject,
    // say) falls back to the number alone rather than losing the memo.
    if (!memo_.IsOpen() && title != number) {
      memo_.Open(destination_ + number + u".txt");
    }
    if (!memo_.IsOpen()) ++report_.memosFailed;
  }

  void EndMemo() {
    if (!memo_.IsOpen()) return;
    if (memo_.Close()) {
      ++report_.memosWritten;
    } else {
      ++report_.memosFailed;
    }
  }

  const ConversionContext& context_;
  const std::u16string destination_;
  SlotReport& report_;
  MemoFile memo_;
  BodyLineEditor editor_;
  std::unique_ptr<MimeMessage> mime_;  // only when decoding
  int32_t messageCount_ = 0;
  bool inBody_ = false;
  bool previousBlank_ = false;
  std::string dateLine_;
  std::string subjectLine_;
  // A header line so far: only spaces, its first piece this long.
  bool headerSpaces_ = false;
  size_t headerStart_ = 0;
  // A body line's first piece of spaces and perhaps a dot, and what came
  // after it.
  bool holding_ = false;
  std::string lineStart_;
  struct HeldStart {
    bool dot = false;            // the line has a dot so far
    bool dotAfterStart = false;  // and it came after the first piece
    uint64_t spacesBeforeDot = 0;
    uint64_t spacesAfterDot = 0;
  } held_;
};

}  // namespace

std::string EditBodyLine(const ConversionContext& context, std::string_view line) {
  struct Collected final : EditedText {
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
  };
  try {
    BodyLineEditor editor(context);
    Collected edited;
    editor.Append(line, edited);
    editor.End(edited);
    return std::move(edited.text);
  } catch (...) {
    return std::string(line);
  }
}

std::u16string SlotMailboxName(int16_t slot) {
  return u"User" + Decimal(slot - 1) + u"\\InBox.mbx";
}

std::u16string SlotMemoFolderName(int16_t slot) { return u"Becky" + Decimal(slot) + u"\\"; }

std::u16string FolderOfPrefix(const std::u16string& prefix) {
  const size_t separator = prefix.find_last_of(u"\\/");
  return separator == std::u16string::npos ? u"" : prefix.substr(0, separator + 1);
}

SlotReport ConvertMailbox(const ConversionContext& context, int16_t slot) {
  SlotReport report;
  std::optional<SlotConversion> conversion;
  try {
    const std::u16string mailboxPath = context.settings.appPath[0] + SlotMailboxName(slot);
    const std::u16string destination = context.settings.appPath[1] + SlotMemoFolderName(slot);
    FileSystem& fileSystem = context.fileSystem;

    const std::unique_ptr<ByteReader> mailbox = fileSystem.OpenForReading(mailboxPath);
    if (!mailbox) {
      // A mailbox that is there but cannot be read is a failure, not an absence.
      report.mailboxUnreadable = Attempt([&] { return !fileSystem.IsMissing(mailboxPath); }, true);
      return report;
    }
    report.mailboxFound = true;

    Attempt([&] { return fileSystem.CreateFolder(destination); }, false);
    const int32_t kept = Attempt([&] { return fileSystem.DeleteTxtFiles(destination); }, 0);
    if (kept < 0) {
      report.oldMemosUncounted = true;
    } else {
      report.oldMemosKept = kept;
    }

    conversion.emplace(context, destination, report);
    LineReader reader(*mailbox);
    LinePiece piece;
    while (reader.NextPiece(piece)) conversion->Piece(piece);
    if (reader.ReadFailed()) {
      report.mailboxIncomplete = true;
      conversion->Abandon();
    } else {
      conversion->Finish();
    }
  } catch (...) {
    // Out of memory, as a rule: the slot ends with what it has written.
    if (report.mailboxFound) report.mailboxIncomplete = true;
    if (conversion) conversion->Abandon();
  }
  return report;
}

MissingInputs FindMissingInputs(const ConversionContext& context,
                                const std::array<SlotReport, 10>& reports) {
  MissingInputs missing;
  const bool anyMailbox = std::any_of(reports.begin(), reports.end(), [](const SlotReport& r) {
    return r.mailboxFound || r.mailboxUnreadable;
  });
  if (!anyMailbox) missing.firstMailbox = context.settings.appPath[0] + SlotMailboxName(1);
  // Without its home folder no slot writes a memo: it is looked for only then.
  const bool memoFailed = std::any_of(reports.begin(), reports.end(),
                                      [](const SlotReport& r) { return r.memosFailed > 0; });
  const std::u16string home = FolderOfPrefix(context.settings.appPath[1]);
  if ((memoFailed || !anyMailbox) && !home.empty() && context.fileSystem.IsMissing(home)) {
    missing.infoCarryFolder = home;
  }
  return missing;
}

std::u16string CompletionMessage(const std::array<SlotReport, 10>& reports,
                                 const MissingInputs& missing) {
  int64_t memosFailed = 0;
  int64_t oldMemosKept = 0;
  int64_t mailboxesIncomplete = 0;
  int64_t foldersUncounted = 0;
  for (const SlotReport& report : reports) {
    memosFailed += report.memosFailed;
    oldMemosKept += report.oldMemosKept;
    if (report.mailboxIncomplete || report.mailboxUnreadable) ++mailboxesIncomplete;
    if (report.oldMemosUncounted) ++foldersUncounted;
  }
  std::u16string text(kCompletionText);
  if (memosFailed == 0 && oldMemosKept == 0 && mailboxesIncomplete == 0 && foldersUncounted == 0 &&
      missing.firstMailbox.empty() && missing.infoCarryFolder.empty()) {
    return text;
  }
  text += u"\n";
  if (memosFailed > 0) text += u"\n作成できなかったメモ: " + Decimal(memosFailed) + u" 件";
  if (oldMemosKept > 0) {
    text += u"\n削除できなかった古いメモ: " + Decimal(oldMemosKept) + u" 件";
  }
  if (foldersUncounted > 0) {
    text += u"\n古いメモを数えられなかったフォルダ: " + Decimal(foldersUncounted) + u" 個";
  }
  if (mailboxesIncomplete > 0) {
    text += u"\n最後まで読めなかったメールボックス: " + Decimal(mailboxesIncomplete) + u" 個";
  }
  if (!missing.firstMailbox.empty()) {
    text += u"\nメールボックスのあるスロット: なし (最初に探したファイル: " + missing.firstMailbox +
            u")";
  }
  if (!missing.infoCarryFolder.empty()) {
    text += u"\n見つからなかった InfoCarry Manager のフォルダ: " + missing.infoCarryFolder;
  }
  return text;
}

std::array<SlotReport, 10> RunConversion(const ConversionContext& context,
                                         const ShowMessage& showMessage, const SlotDone& slotDone) {
  std::array<SlotReport, 10> reports{};
  for (int slot = 1; slot <= 10; ++slot) {
    SlotReport& report = reports[static_cast<size_t>(slot - 1)];
    report = ConvertMailbox(context, static_cast<int16_t>(slot));
    if (slotDone) slotDone(static_cast<int16_t>(slot), report);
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
