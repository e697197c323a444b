// What a slot reports when its file system fails: every failure is counted,
// and no cut memo is left for infoCarry Manager to pick up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion.h"
#include "host/current_settings.h"
#include "store/file_system.h"
#include "text/codepage.h"
#include "text/decimal.h"

namespace boxferry {
namespace {

constexpr std::u16string_view kDestination = u"D:\\ic\\Becky1\\";

enum class Call { kRead, kWrite, kClose, kCreate };

// A file system in memory that fails the chosen calls of each kind (counted
// from 1), by reporting failure or by running out of memory. Reads return one
// byte at a time, so a read call number is a byte offset into the mailbox. A
// memo gets its name at its close, as the real file systems give it.
class FaultyMemoryFileSystem final : public FileSystem {
 public:
  FaultyMemoryFileSystem(std::string mailbox, std::map<Call, std::set<int>> failing, bool throwing,
                         int32_t undeletable)
      : mailbox_(std::move(mailbox)),
        failing_(std::move(failing)),
        throwing_(throwing),
        undeletable_(undeletable) {}

  std::map<std::u16string, std::string> files;  // memo name -> bytes

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    if (path != u"C:\\b\\User0\\InBox.mbx") return nullptr;
    return std::make_unique<Reader>(*this);
  }
  bool IsMissing(const std::u16string& path) override { return path != u"D:\\ic\\"; }
  bool CreateFolder(const std::u16string&) override { return true; }
  int32_t DeleteTxtFiles(const std::u16string&) override { return undeletable_; }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    if (Fails(Call::kCreate)) return nullptr;
    return std::make_unique<Writer>(*this, path.substr(kDestination.size()));
  }

 private:
  // True when this call fails; throws instead when failures run out of memory.
  bool Fails(Call call) {
    const int number = ++calls_[call];
    if (!failing_[call].contains(number)) return false;
    if (throwing_) throw std::bad_alloc();
    return true;
  }

  struct Reader final : ByteReader {
    explicit Reader(FaultyMemoryFileSystem& owner) : fileSystem(owner) {}
    std::optional<size_t> Read(char* buffer, size_t size) override {
      if (size == 0 || offset == fileSystem.mailbox_.size()) return 0;
      if (fileSystem.Fails(Call::kRead)) return std::nullopt;
      buffer[0] = fileSystem.mailbox_[offset++];
      return 1;
    }
    FaultyMemoryFileSystem& fileSystem;
    size_t offset = 0;
  };
  struct Writer final : ByteWriter {
    Writer(FaultyMemoryFileSystem& owner, std::u16string memo)
        : fileSystem(owner), name(std::move(memo)) {}
    bool Write(std::string_view bytes) override {
      if (fileSystem.Fails(Call::kWrite)) return false;
      content.append(bytes);
      return true;
    }
    bool Close() override {
      if (fileSystem.Fails(Call::kClose)) return false;
      fileSystem.files[name] = content;
      return true;
    }
    FaultyMemoryFileSystem& fileSystem;
    std::u16string name;
    std::string content;
  };

  std::string mailbox_;
  std::map<Call, std::set<int>> failing_;
  bool throwing_;
  int32_t undeletable_;
  std::map<Call, int> calls_;
};

// Three messages of two body lines each; every body line is two writes (the
// line, then its end).
const std::string kMessage1 = "Subject: a\r\n\r\n1a\r\n1b\r\n.\r\n";
const std::string kMessage2 = "Subject: b\r\n\r\n2a\r\n2b\r\n.\r\n";
const std::string kMessage3 = "Subject: c\r\n\r\n3a\r\n3b\r\n.\r\n";
const std::string kMailbox = kMessage1 + kMessage2 + kMessage3;
// The read of the first byte of message 2's second body line.
const int kReadInMessage2 = static_cast<int>(kMessage1.size() + kMessage2.find("2b") + 1);

// Every title and body option off.
CurrentSettings Settings() {
  CurrentSettings settings;
  settings.options = {0, 0, 0, 0, 0, 0, 0};
  settings.appPath = {u"C:\\b\\", u"D:\\ic\\"};
  return settings;
}

// The memo name of a title with every title option off: 40 bytes.
std::u16string Memo(std::u16string_view shown) {
  return std::u16string(shown) + std::u16string(40 - shown.size(), u' ') + u".txt";
}

TEST(SlotFailures, AreCountedAndLeaveNoCutMemo) {
  const std::string body1 = "1a\r\n1b\r\n";
  const std::string body2 = "2a\r\n2b\r\n";
  const std::string body3 = "3a\r\n3b\r\n";
  struct Case {
    const char* what;
    std::map<Call, std::set<int>> failing;
    bool throwing;
    int32_t undeletable;
    SlotReport expected;
    std::map<std::u16string, std::string> files;
  };
  const std::vector<Case> cases = {
      {"nothing fails",
       {},
       false,
       0,
       {true, false, 3, 0, 0},
       {{Memo(u"001 a"), body1}, {Memo(u"002 b"), body2}, {Memo(u"003 c"), body3}}},
      {"a read error inside message 2 ends the mailbox there",
       {{Call::kRead, {kReadInMessage2}}},
       false,
       0,
       {true, true, 1, 1, 0},
       {{Memo(u"001 a"), body1}}},
      {"a read error after a terminator's dot, before its line end, cuts that memo",
       {{Call::kRead, {static_cast<int>(kMessage1.size() - 1)}}},
       false,
       0,
       {true, true, 0, 1, 0},
       {}},
      {"a read error between messages fails no memo",
       {{Call::kRead, {static_cast<int>(kMessage1.size() + 1)}}},
       false,
       0,
       {true, true, 1, 0, 0},
       {{Memo(u"001 a"), body1}}},
      {"memory runs out inside message 2",
       {{Call::kRead, {kReadInMessage2}}},
       true,
       0,
       {true, true, 1, 1, 0},
       {{Memo(u"001 a"), body1}}},
      {"a write error in memo 2",
       {{Call::kWrite, {2}}},
       false,
       0,
       {true, false, 2, 1, 0},
       {{Memo(u"001 a"), body1}, {Memo(u"003 c"), body3}}},
      {"memory runs out in a write of memo 2",
       {{Call::kWrite, {2}}},
       true,
       0,
       {true, false, 2, 1, 0},
       {{Memo(u"001 a"), body1}, {Memo(u"003 c"), body3}}},
      {"memo 2 does not close",
       {{Call::kClose, {2}}},
       false,
       0,
       {true, false, 2, 1, 0},
       {{Memo(u"001 a"), body1}, {Memo(u"003 c"), body3}}},
      {"memo 2's title cannot be created: its number can",
       {{Call::kCreate, {2}}},
       false,
       0,
       {true, false, 3, 0, 0},
       {{Memo(u"001 a"), body1}, {u"002.txt", body2}, {Memo(u"003 c"), body3}}},
      {"neither name of memo 2 can be created",
       {{Call::kCreate, {2, 3}}},
       false,
       0,
       {true, false, 2, 1, 0},
       {{Memo(u"001 a"), body1}, {Memo(u"003 c"), body3}}},
      {"old memos that stay",
       {},
       false,
       2,
       {true, false, 3, 0, 2},
       {{Memo(u"001 a"), body1}, {Memo(u"002 b"), body2}, {Memo(u"003 c"), body3}}},
  };
  for (const Case& c : cases) {
    FaultyMemoryFileSystem fileSystem(kMailbox, c.failing, c.throwing, c.undeletable);
    const CurrentSettings settings = Settings();
    const ConversionContext context{settings, SystemCodePage(), fileSystem};
    const SlotReport report = ConvertMailbox(context, 1);
    EXPECT_EQ(report.mailboxFound, c.expected.mailboxFound) << c.what;
    EXPECT_EQ(report.mailboxIncomplete, c.expected.mailboxIncomplete) << c.what;
    EXPECT_EQ(report.memosWritten, c.expected.memosWritten) << c.what;
    EXPECT_EQ(report.memosFailed, c.expected.memosFailed) << c.what;
    EXPECT_EQ(report.oldMemosKept, c.expected.oldMemosKept) << c.what;
    EXPECT_EQ(fileSystem.files, c.files) << c.what;
  }
}

TEST(CompletionMessage, AddsALineForEachKindOfFailure) {
  // The completion text and the memos written in all.
  const auto done = [](int written) {
    return std::u16string(kCompletionText) + u"\n作成したメモ: " + Decimal(written) + u" 件";
  };
  std::array<SlotReport, 10> none{};
  none[0] = {true, false, 3, 0, 0};
  std::array<SlotReport, 10> all{};
  all[0] = {true, true, 3, 2, 0};
  all[4] = {true, false, 0, 1, 5};
  all[9] = {true, true, 1, 0, 0};
  std::array<SlotReport, 10> kept{};
  kept[2] = {true, false, 1, 0, 1};
  EXPECT_EQ(CompletionMessage(none), done(3));
  EXPECT_EQ(CompletionMessage(all), done(4) +
                                        u"\n\n作成できなかったメモ: 3 件"
                                        u"\n削除できなかった古いメモ: 5 件"
                                        u"\n最後まで読めなかったメールボックス: 2 個");
  EXPECT_EQ(CompletionMessage(kept), done(1) + u"\n\n削除できなかった古いメモ: 1 件");
  // A mailbox that could not be opened counts as not read; a folder that
  // could not be listed is said so instead of a number; what was missing
  // comes last.
  std::array<SlotReport, 10> unread{};
  unread[1].mailboxUnreadable = true;
  unread[3] = {true, true, 1, 0, 0};
  unread[5] = {true, false, 2, 0, 0};
  unread[5].oldMemosUncounted = true;
  EXPECT_EQ(
      CompletionMessage(unread, {u"C:\\b\\User0\\InBox.mbx", u"D:\\ic\\"}),
      done(3) +
          u"\n\n古いメモを数えられなかったフォルダ: 1 個"
          u"\n最後まで読めなかったメールボックス: 2 個"
          u"\nメールボックスのあるスロット: なし (最初に探したファイル: C:\\b\\User0\\InBox.mbx)"
          u"\n設定(S) で Becky! のフォルダを指定してください。"
          u"\n見つからなかった InfoCarry Manager のフォルダ: D:\\ic\\"
          u"\n設定(S) で InfoCarry Manager のフォルダを指定してください。");
  // The command line names its flags instead, on lines of its own.
  EXPECT_EQ(
      CompletionMessage(unread, {u"C:\\b\\User0\\InBox.mbx", u"D:\\ic\\"}, ShownBy::kCommandLine),
      done(3) +
          u"\n\n古いメモを数えられなかったフォルダ: 1 個"
          u"\n最後まで読めなかったメールボックス: 2 個"
          u"\nメールボックスのあるスロット: なし (最初に探したファイル: C:\\b\\User0\\InBox.mbx)"
          u"\n見つからなかった InfoCarry Manager のフォルダ: D:\\ic\\");

  // A stop comes first, in the slot where it took effect.
  std::array<SlotReport, 10> stopped = all;
  stopped[9] = {};
  stopped[5].mailboxFound = true;
  stopped[5].memosWritten = 12;
  stopped[5].stopped = true;
  EXPECT_EQ(CompletionMessage(stopped), done(15) +
                                            u"\n\n中止した位置: Becky6 のメモ 12 件の後"
                                            u"\n作成できなかったメモ: 3 件"
                                            u"\n削除できなかった古いメモ: 5 件"
                                            u"\n最後まで読めなかったメールボックス: 1 個");
  std::array<SlotReport, 10> beforeSlot = none;
  beforeSlot[1].stopped = true;
  EXPECT_EQ(CompletionMessage(beforeSlot), done(3) + u"\n\n中止した位置: Becky2 の前");

  // Mail copied still encoded: a pointer to decoding comes last, in the
  // window only; the command line says it in its own words.
  std::array<SlotReport, 10> encoded = kept;
  encoded[2].encodedAsStored = 2;
  encoded[7].encodedAsStored = 1;
  const std::u16string hint =
      u"\nMIME で符号化されたメール: 3 通 "
      u"(設定の「件名と本文をMIMEﾃﾞｺｰﾄﾞする」で読めるようになります)";
  EXPECT_EQ(CompletionMessage(encoded), done(1) + u"\n\n削除できなかった古いメモ: 1 件" + hint);
  encoded[2].oldMemosKept = 0;
  EXPECT_EQ(CompletionMessage(encoded), done(1) + u"\n" + hint);
  EXPECT_EQ(CompletionMessage(encoded, {}, ShownBy::kCommandLine), done(1));

  // A run that could not make sure it ran alone says so, and why, before the
  // pointer to decoding.
  const std::u16string unchecked = u"\n同時実行を確認できませんでした: ";
  MissingInputs unlocked;
  unlocked.unlocked = {LockFailure::Reason::kNotWritable, 13};
  EXPECT_EQ(CompletionMessage(none, unlocked),
            done(3) + u"\n" + unchecked +
                u"InfoCarry Manager のフォルダに ~boxferry.lock を書き込めません");
  unlocked.unlocked = {LockFailure::Reason::kUnsupported, 37};
  EXPECT_EQ(CompletionMessage(encoded, unlocked),
            done(1) + u"\n" + unchecked +
                u"InfoCarry Manager のフォルダのファイルシステムがロックに対応していません" + hint);
  unlocked.unlocked = {LockFailure::Reason::kFailed, 5};
  EXPECT_EQ(CompletionMessage(none, unlocked, ShownBy::kCommandLine),
            done(3) + u"\n" + unchecked + u"~boxferry.lock をロックできません (エラー 5)");
}

TEST(CompletionMessage, IsWhatTheRunShows) {
  FaultyMemoryFileSystem fileSystem(kMailbox, {{Call::kWrite, {1}}}, false, 0);
  const CurrentSettings settings = Settings();
  const ConversionContext context{settings, SystemCodePage(), fileSystem};
  std::u16string shown;
  RunConversion(context, [&](std::u16string_view text, std::u16string_view) { shown = text; });
  EXPECT_EQ(shown, std::u16string(kCompletionText) +
                       u"\n作成したメモ: 2 件\n\n作成できなかったメモ: 1 件");
}

}  // namespace
}  // namespace boxferry
