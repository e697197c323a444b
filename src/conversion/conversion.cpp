#include "conversion/conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "conversion/line_reader.h"
#include "conversion/memo_title.h"
#include "conversion/mime_message.h"
#include "text/ascii.h"
#include "text/decimal.h"
#include "text/narrow.h"

namespace boxferry {

namespace {

// Mailbox lines are code page 932 bytes. The space 0x20, the dot 0x2E and the
// colon 0x3A are never the trail byte of a double-byte character, so lines
// are trimmed and split on bytes without decoding them.
std::string_view TrimBytes(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string_view TrimRightBytes(std::string_view line) {
  const size_t last = line.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : line.substr(0, last + 1);
}

// The header name: everything before the first colon, untrimmed.
std::string_view HeaderName(std::string_view line) { return line.substr(0, line.find(':')); }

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

// The memo being written. A memo that could not be written in full is
// removed, so infoCarry Manager never picks up a cut memo.
class MemoFile {
 public:
  explicit MemoFile(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

  bool IsOpen() const { return writer_ != nullptr; }

  void Open(const std::u16string& path) {
    writer_ =
        Attempt([&] { return fileSystem_.CreateForWriting(path); }, std::unique_ptr<ByteWriter>{});
    if (writer_) path_ = path;
    complete_ = true;
  }

  void WriteLine(std::string_view line) {
    if (!writer_ || !complete_) return;
    const bool written =
        Attempt([&] { return writer_->Write(line) && writer_->Write("\r\n"); }, false);
    if (!written) complete_ = false;
  }

  // True when everything reached the file; otherwise the file is gone.
  bool Close() {
    const bool closed = Attempt([&] { return writer_->Close(); }, false);
    writer_.reset();
    if (closed && complete_) return true;
    Remove();
    return false;
  }

  // The memo is cut short (the mailbox ended in error): it goes.
  void Discard() {
    Attempt(
        [&] {
          writer_->Close();
          return true;
        },
        false);
    writer_.reset();
    Remove();
  }

 private:
  void Remove() {
    Attempt([&] { return fileSystem_.RemoveFile(path_); }, false);
  }

  FileSystem& fileSystem_;
  std::unique_ptr<ByteWriter> writer_;
  std::u16string path_;
  bool complete_ = true;
};

class SlotConversion final : private BodyLineSink {
 public:
  SlotConversion(const ConversionContext& context, std::u16string destination, SlotReport& report)
      : context_(context),
        destination_(std::move(destination)),
        report_(report),
        memo_(context.fileSystem) {
    if (context.settings.options.decode != 0) {
      mime_ = std::make_unique<MimeMessage>(context.codePage);
      mime_->Begin();
    }
  }

  void Line(const std::string& line) {
    const std::string_view trimmed = TrimBytes(line);
    if (!inBody_) {
      if (trimmed.empty()) {
        BeginMemo();
        inBody_ = true;
      } else if (mime_) {
        mime_->HeaderLine(line);
      } else if (const std::string_view name = HeaderName(line); name == "Subject") {
        subjectLine_ = line;
      } else if (name == "Date") {
        dateLine_ = line;
      }
      return;
    }
    // The terminator is a stored line; decoded, the other stored lines
    // become text lines first.
    if (trimmed == ".") {
      EndMessage();
    } else if (mime_) {
      mime_->BodyLine(line, *this);
    } else {
      TextLine(line, trimmed);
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
  // A line of the memo's text, stored or decoded: runs of blank lines come
  // out as one.
  void TextLine(std::string_view line, std::string_view trimmed) {
    if (trimmed.empty() && previousBlank_) return;
    if (memo_.IsOpen()) WriteBodyLine(line, trimmed);
    previousBlank_ = trimmed.empty();
  }

  void BodyLine(std::string_view line) override { TextLine(line, TrimBytes(line)); }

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
    if (title.empty() || title.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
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

  // EditBodyLine(line) to the memo. A line that narrowing would leave alone
  // (every ASCII line) edits to a part of itself and is written without a copy.
  void WriteBodyLine(std::string_view line, std::string_view trimmed) {
    const std::string_view right = TrimRightBytes(line);
    if (context_.settings.options.dtAnk == 0 || IsAsciiBytes(right)) {
      memo_.WriteLine(context_.settings.options.dtSpc != 0 ? trimmed : right);
    } else {
      memo_.WriteLine(EditBodyLine(context_, line));
    }
  }

  const ConversionContext& context_;
  const std::u16string destination_;
  SlotReport& report_;
  MemoFile memo_;
  std::unique_ptr<MimeMessage> mime_;  // only when decoding
  int32_t messageCount_ = 0;
  bool inBody_ = false;
  bool previousBlank_ = false;
  std::string dateLine_;
  std::string subjectLine_;
};

}  // namespace

std::string EditBodyLine(const ConversionContext& context, std::string_view line) {
  try {
    const std::string_view right = TrimRightBytes(line);
    // Only double-byte characters have half-width forms: ASCII lines pass.
    std::string edited = context.settings.options.dtAnk != 0 && !IsAsciiBytes(right)
                             ? ToNarrowAnsi(context.codePage, right)
                             : std::string(right);
    if (context.settings.options.dtSpc != 0) {
      // The right end is trimmed already, unless narrowing made new spaces.
      edited.erase(0, std::min(edited.find_first_not_of(' '), edited.size()));
      edited.resize(TrimRightBytes(edited).size());
    }
    return edited;
  } catch (...) {
    return std::string(line);
  }
}

SlotReport ConvertMailbox(const ConversionContext& context, int16_t slot) {
  SlotReport report;
  std::optional<SlotConversion> conversion;
  try {
    const std::u16string mailboxPath =
        context.settings.appPath[0] + u"User" + Decimal(slot - 1) + u"\\InBox.mbx";
    const std::u16string destination =
        context.settings.appPath[1] + u"Becky" + Decimal(slot) + u"\\";
    FileSystem& fileSystem = context.fileSystem;

    const std::unique_ptr<ByteReader> mailbox = fileSystem.OpenForReading(mailboxPath);
    if (!mailbox) return report;
    report.mailboxFound = true;

    Attempt([&] { return fileSystem.CreateFolder(destination); }, false);
    report.oldMemosKept = Attempt([&] { return fileSystem.DeleteTxtFiles(destination); }, 0);

    conversion.emplace(context, destination, report);
    LineReader reader(*mailbox);
    std::string line;
    while (reader.Next(line)) conversion->Line(line);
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

std::u16string CompletionMessage(const std::array<SlotReport, 10>& reports) {
  int64_t memosFailed = 0;
  int64_t oldMemosKept = 0;
  int64_t mailboxesIncomplete = 0;
  for (const SlotReport& report : reports) {
    memosFailed += report.memosFailed;
    oldMemosKept += report.oldMemosKept;
    if (report.mailboxIncomplete) ++mailboxesIncomplete;
  }
  std::u16string text(kCompletionText);
  if (memosFailed == 0 && oldMemosKept == 0 && mailboxesIncomplete == 0) return text;
  text += u"\n";
  if (memosFailed > 0) text += u"\n作成できなかったメモ: " + Decimal(memosFailed) + u" 件";
  if (oldMemosKept > 0) {
    text += u"\n削除できなかった古いメモ: " + Decimal(oldMemosKept) + u" 件";
  }
  if (mailboxesIncomplete > 0) {
    text += u"\n最後まで読めなかったメールボックス: " + Decimal(mailboxesIncomplete) + u" 個";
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
      text = CompletionMessage(reports);
    } catch (...) {
      // Out of memory: the completion text at least, which needs none.
    }
    showMessage(text.empty() ? kCompletionText : text, kAppTitle);
  }
  return reports;
}

}  // namespace boxferry
