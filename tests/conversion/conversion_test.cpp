#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "byte_readers.h"
#include "home_folders.h"
#include "conversion/body_editor.h"
#include "conversion/conversion.h"
#include "store/file_system.h"
#include "host/current_settings.h"
#include "text/codepage.h"
#include "text/decimal.h"
#include "text/narrow.h"

namespace boxferry {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- body lines

// Code page 932 bytes of a few characters, so the fixtures say what they hold.
const std::string kFullA = "\x82\x60";          // Ａ
const std::string kFullB = "\x82\x61";          // Ｂ
const std::string kIdeoSpace = "\x81\x40";      // U+3000
const std::string kKatakanaA = "\x83\x41";      // ア
const std::string kHalfKatakanaA = "\xB1";      // ｱ
const std::string kNecCircledOne = "\x87\x40";  // ①, NEC row 13
const std::string kKanji = "\x8A\xBF";          // 漢

// One whole body line through the body editor, as a message's only line.
std::string EditBodyLine(const ConvertOptions& options, std::string_view line) {
  struct Collected final : Stage {
    void Take(std::string_view bytes, bool) override { text.append(bytes); }
    void Finish() override {}
    std::string text;
  } edited;
  BodyEditor editor(options, SystemCodePage(), edited);
  editor.Take(line, true);
  return std::move(edited.text);
}

TEST(EditBodyLine, AppliesTheBodyOptionsAndKeepsOtherBytes) {
  struct Case {
    int16_t ank;
    int16_t spc;
    std::string line;
    std::string edited;
  };
  const std::string invalid = std::string("\x80\xA0\xFD\xFF\x81", 5);
  const std::string withNul = std::string("a\0b", 3);
  const std::vector<Case> cases = {
      {0, 0, "   word  ", "   word"},
      {0, -1, "   word  ", "word"},
      {0, 1, "\tword\t ", "\tword\t"},
      {-1, 0, kFullA + kFullB + " " + kKatakanaA, "AB " + kHalfKatakanaA},
      {0, 0, kFullA + kFullB, kFullA + kFullB},
      // A full-width space at the end survives the first trim; narrowed, it
      // goes only with the second.
      {-1, 0, kIdeoSpace + "x" + kIdeoSpace, " x "},
      {-1, -1, kIdeoSpace + "x" + kIdeoSpace, "x"},
      {0, -1, kIdeoSpace + "x" + kIdeoSpace, kIdeoSpace + "x" + kIdeoSpace},
      {-1, -1, "  " + invalid + " ", invalid},
      {-1, -1, withNul, withNul},
      {-1, -1, kNecCircledOne + kKanji + "\x87\x54\xFA\x58",
       kNecCircledOne + kKanji + "\x87\x54\xFA\x58"},
      {-1, -1, "", ""},
      {-1, -1, "    ", ""},
  };
  for (const Case& c : cases) {
    CurrentSettings settings = testing::WithOptions(0);
    settings.options.dtAnk = c.ank;
    settings.options.dtSpc = c.spc;
    EXPECT_EQ(EditBodyLine(settings.options, c.line), c.edited)
        << "line \"" << c.line << "\" ank " << c.ank << " spc " << c.spc;
  }
}

// ---------------------------------------------------------------- fixtures

class ConversionFixture : public testing::HomeFoldersFixture {
 protected:
  SlotReport Convert(int slot, FileSystem& fileSystem = SystemFileSystem()) const {
    const ConversionContext context{settings_, SystemCodePage(), fileSystem};
    return ConvertMailbox(context, static_cast<int16_t>(slot));
  }
};

// The memo file name of an ASCII title with every title option off.
std::u16string Memo(std::u16string_view shown) {
  std::u16string name(shown);
  name.resize(40, u' ');
  return name + u".txt";
}

using testing::Crlf;
using testing::WriteFile;

// With decoding on, the slot works on the decoded text lines: the terminator
// and the header's end are stored lines, everything else follows the body
// rules as decoded.
TEST_F(ConversionFixture, DecodingWorksOnTheDecodedLines) {
  struct Case {
    const char* what;
    std::string mailbox;
    std::map<std::u16string, std::string> off;  // decoding off: as stored
    std::map<std::u16string, std::string> on;
  };
  const std::string base64Header = Crlf({"Subject: b", "Content-Type: text/plain; charset=us-ascii",
                                         "Content-Transfer-Encoding: base64", ""});
  const std::vector<Case> cases = {
      {"a decoded line \".\" is text; the stored terminator ends the message",
       base64Header + Crlf({"LgpBCgpCCg==", "."}),  // ".\nA\n\nB\n"
       {{Memo(u"001 b"), Crlf({"LgpBCgpCCg=="})}},
       {{Memo(u"001 b"), Crlf({".", "A", "", "B"})}}},
      {"blank runs collapse across decoded lines; a stored blank line is no base64",
       base64Header + Crlf({"QQoKCgpC", "", "."}),  // "A\n\n\n\nB"
       {{Memo(u"001 b"), Crlf({"QQoKCgpC", ""})}},
       {{Memo(u"001 b"), Crlf({"A", "", "B"})}}},
      {"a dot-stuffed stored line loses its first dot",
       Crlf({"Subject: d", "", "..x", "..", "."}),
       {{Memo(u"001 d"), Crlf({"..x", ".."})}},
       {{Memo(u"001 d"), Crlf({".x", "."})}}},
      {"a subject of encoded words and a Date with a weekday make the title",
       Crlf({"Date: Fri, 18 Aug 2000 05:47:32 +0900",
             "Subject: Re: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "", "x", "."}),
       {{Memo(u"001 Re =ISO-2022-JPBGyRCJUYlOSVIGyhC="), Crlf({"x"})}},
       {{u"001 Re テスト" + std::u16string(27, u' ') + u".txt", Crlf({"x"})}}},
      {"a lone LF of a stored line ends a decoded line",
       Crlf({"Subject: l", "", "a\nb", "."}),
       {{Memo(u"001 l"), Crlf({"a\nb"})}},
       {{Memo(u"001 l"), Crlf({"a", "b"})}}},
      {"a last message without terminator is decoded to its end",
       base64Header + "QUJD",
       {{Memo(u"001 b"), Crlf({"QUJD"})}},
       {{Memo(u"001 b"), Crlf({"ABC"})}}},
  };
  for (const Case& c : cases) {
    for (const int16_t decode : {int16_t{0}, int16_t{-1}}) {
      CurrentSettings settings = testing::WithOptions(0);
      settings.options.decode = decode;
      UseSettings(settings);
      fs::remove_all(Destination(1));
      WriteMailbox(1, c.mailbox);
      const SlotReport report = Convert(1);
      const auto& memos = decode != 0 ? c.on : c.off;
      EXPECT_EQ(report.memosWritten, static_cast<int32_t>(memos.size())) << c.what;
      std::map<std::u16string, std::string> expected;
      for (const auto& [name, content] : memos) expected[name] = content;
      EXPECT_EQ(Listing(Destination(1)), expected) << c.what << (decode ? " (on)" : " (off)");
    }
  }
}

// With decoding off, a message whose header shows MIME encoding is counted
// (the completion message points to decoding); one that decoding would leave
// as it is, or any message with decoding on, is not.
TEST_F(ConversionFixture, MailCopiedStillEncodedIsCounted) {
  struct Case {
    const char* what;
    std::vector<std::string> header;
    int32_t encoded;
  };
  const std::vector<Case> cases = {
      {"an encoded word in the subject", {"Subject: Re: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="}, 1},
      {"base64", {"Content-Transfer-Encoding: base64"}, 1},
      {"quoted-printable, any case", {"content-transfer-encoding:  Quoted-Printable"}, 1},
      {"multipart", {"Content-Type: Multipart/Mixed; boundary=x"}, 1},
      {"a charset on a continuation line",
       {"Content-Type: text/plain;", "\tcharset=\"ISO-2022-JP\""},
       1},
      {"UTF-8", {"Content-Type: text/plain; charset=utf-8"}, 1},
      {"Shift_JIS in 8 bits, as stored",
       {"MIME-Version: 1.0", "Content-Type: text/plain; charset=Shift_JIS",
        "Content-Transfer-Encoding: 8bit"},
       0},
      {"US-ASCII in 7 bits",
       {"Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: 7bit"},
       0},
      {"an unknown charset reads as code page 932 either way",
       {"Content-Type: text/plain; charset=x-none"},
       0},
      {"no encoded word: \"=?\" alone", {"Subject: a =? b"}, 0},
      {"a charset under another field",
       {"X-Note: see", " charset=utf-8", "Content-Type: text/plain"},
       0},
  };
  for (const Case& c : cases) {
    std::string message = "From: a@example.com\r\n";
    for (const std::string& line : c.header) message += line + "\r\n";
    message += Crlf({"", "=?body?=", "."});
    const std::string mailbox = message + Crlf({"Subject: plain", "", "text", "."});
    for (const int16_t decode : {int16_t{0}, int16_t{-1}}) {
      CurrentSettings settings = testing::WithOptions(0);
      settings.options.decode = decode;
      UseSettings(settings);
      fs::remove_all(Destination(1));
      WriteMailbox(1, mailbox);
      const SlotReport report = Convert(1);
      EXPECT_EQ(report.memosWritten, 2) << c.what;
      EXPECT_EQ(report.encodedAsStored, decode != 0 ? 0 : c.encoded)
          << c.what << (decode ? " (on)" : " (off)");
    }
  }
}

// The bundled example of received mail, decoded: every message gets its
// subject, date and time, and readable text.
TEST_F(ConversionFixture, DecodingTheExampleOfReceivedMail) {
  CurrentSettings settings = testing::WithOptions(0);
  settings.options.hdDate = settings.options.hdTime = -1;
  settings.options.decode = -1;
  UseSettings(settings);
  WriteMailbox(1, testing::ReadBytes(fs::path(BOXFERRY_SOURCE_DIR) / "examples" / "becky" /
                                     "User3" / "InBox.mbx"));
  const SlotReport report = Convert(1);
  EXPECT_EQ(report.memosWritten, 8);
  EXPECT_EQ(report.memosFailed, 0);
  const CodePage& codePage = SystemCodePage();
  // Memo lines, "\n" between them, as code page 932 with CR LF.
  auto text = [&](std::u16string_view lines) {
    std::string bytes;
    for (size_t start = 0; start <= lines.size();) {
      const size_t end = std::min(lines.find(u'\n', start), lines.size());
      bytes += codePage.FromUnicode(lines.substr(start, end - start)) + "\r\n";
      start = end + 1;
    }
    return bytes;
  };
  const std::map<std::u16string, std::string> listing = Listing(Destination(1));
  std::vector<std::u16string> names;
  for (const auto& [name, content] : listing) names.push_back(name.substr(0, 15));
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"001 08.22 1403 ", u"002 08.23 0915 ", u"003 08.24 1800 ",
                                         u"004 08.25 0830 ", u"005 08.26 0700 ", u"006 08.28 1111 ",
                                         u"007 08.29 2359 ", u"008 08.30 1200 "}));
  auto memo = [&](std::u16string_view start) {
    for (const auto& [name, content] : listing) {
      if (name.starts_with(start)) return content;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(memo(u"001 08.22 1403 週次報告（第３４週）"),
            text(u"鈴木さん\n\n今週の報告です。\n① 見積書を㈱山田商店に送付\n② 仕様書№12を改訂\n"
                 u"ｶﾀｶﾅもこのとおり。\n\n佐藤"));
  EXPECT_EQ(
      memo(u"002 08.23 0915 Re 週次報告（第３４週）"),
      text(u"佐藤さん\n\n報告ありがとうございます。\n? と ? はコードページ932にありません。"));
  EXPECT_EQ(memo(u"005 08.26 0700 夏のセール"),
            text(u"夏のセール\n全品 10% 引き & 送料無料\nTシャツ\n帽子 <新作>\nまたのご来店を"));
  EXPECT_EQ(memo(u"006 08.28 1111 見積書を送ります"),
            text(u"見積書と図面を添付します。\n[添付] 見積書.pdf (application/pdf, 620 バイト)\n"
                 u"[添付] 図面.png (image/png, 1024 バイト)"));
  EXPECT_EQ(memo(u"007 08.29 2359 EUC-JP のメール"),
            text(u"EUC-JP で書かれた本文です。\nｶﾀｶﾅも。"));
}

TEST_F(ConversionFixture, SplitsTheMailboxIntoMemos) {
  struct Case {
    const char* what;
    std::string mailbox;
    std::map<std::u16string, std::string> memos;
  };
  const std::string header = Crlf({"From: a@example.jp", "Subject: hi", ""});
  const std::vector<Case> cases = {
      {"blank runs collapse; the header's blank line is not written",
       header + Crlf({"", "", "A", "", "", "", "B", "   ", "C", "."}),
       {{Memo(u"001 hi"), Crlf({"", "A", "", "B", "", "C"})}}},
      {"a terminator between spaces ends the message; other dots do not",
       header + Crlf({"..", ". x", "  .   ", "Subject: next", "", "body", "."}),
       {{Memo(u"001 hi"), Crlf({"..", ". x"})}, {Memo(u"002 next"), Crlf({"body"})}}},
      {"an empty body gives an empty memo", header + Crlf({"."}), {{Memo(u"001 hi"), ""}}},
      {"header names are compared exactly",
       Crlf({"subject: lower", "Subject : spaced", "SUBJECT: upper", "", "x", "."}),
       {{Memo(u"001"), Crlf({"x"})}}},
      {"the last Subject wins, even one without a colon",
       Crlf({"Subject: first", "", "x", ".", "Subject: one", "Subject: two", "", "y", ".",
             "Subject: real", "Subject", "", "z", "."}),
       {{Memo(u"001 first"), Crlf({"x"})},
        {Memo(u"002 two"), Crlf({"y"})},
        {Memo(u"003"), Crlf({"z"})}}},
      {"a folded subject gives only its first line",
       Crlf({"Subject: part one", " part two", "", "x", "."}),
       {{Memo(u"001 part one"), Crlf({"x"})}}},
      {"header lines never reach the memo; a line of spaces ends the header",
       Crlf({"X-Mailer: test", "Date: 1 Jan 2000 00:00:00", "Subject: s", ".", "  ", "x", "."}),
       {{Memo(u"001 s"), Crlf({"x"})}}},
      {"a blank line after a terminator begins a memo with no saved lines",
       Crlf({"Subject: a", "", "x", ".", "", "Subject: b", "", "y", "."}),
       {{Memo(u"001 a"), Crlf({"x"})}, {Memo(u"002"), Crlf({"Subject: b", "", "y"})}}},
      {"a first line that is blank does the same",
       Crlf({"", "Subject: b", "", "y", "."}),
       {{Memo(u"001"), Crlf({"Subject: b", "", "y"})}}},
      {"header lines after the last terminator produce nothing",
       header + Crlf({"x", ".", "Subject: dangling", "From: b@example.jp"}),
       {{Memo(u"001 hi"), Crlf({"x"})}}},
      {"a last message without terminator keeps its lines",
       header + "x\r\ny",
       {{Memo(u"001 hi"), Crlf({"x", "y"})}}},
      {"a lone CR ends a line; a lone LF stays in it",
       "Subject: hi\r\rx\ry\nz\r.\r",
       {{Memo(u"001 hi"), Crlf({"x", "y\nz"})}}},
      {"invalid code page 932 bytes and NUL bytes pass unchanged",
       header + Crlf({std::string("\x80\xFF\0\xA0\x81", 5), std::string("\0", 1), "."}),
       {{Memo(u"001 hi"), Crlf({std::string("\x80\xFF\0\xA0\x81", 5), std::string("\0", 1)})}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(Destination(1));
    WriteMailbox(1, c.mailbox);
    const SlotReport report = Convert(1);
    EXPECT_TRUE(report.mailboxFound) << c.what;
    EXPECT_EQ(report.memosWritten, static_cast<int32_t>(c.memos.size())) << c.what;
    EXPECT_EQ(report.memosFailed, 0) << c.what;
    EXPECT_EQ(Listing(Destination(1)), c.memos) << c.what;
  }
}

TEST_F(ConversionFixture, BodyOptionsEditLinesButBlanksAreJudgedAsRead) {
  settings_.options.dtAnk = -1;
  settings_.options.dtSpc = -1;
  // The full-width space line becomes empty once edited, but as read it is
  // not blank, so the blank line after it is still written.
  WriteMailbox(1, Crlf({"Subject: s", "", "   " + kFullA + "  ", kIdeoSpace, "", "", "x", "."}));
  Convert(1);
  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{{Memo(u"001 s"), Crlf({"A", "", "", "x"})}}));
}

// A whole line takes a shorter way to the memo than a line in pieces; both
// must come out as EditBodyLine makes the line, in every body mode.
TEST_F(ConversionFixture, WholeBodyLinesComeOutAsEditBodyLineMakesThem) {
  const std::vector<std::string> lines = {"   word  ",
                                          "\tword\t ",
                                          "word",
                                          "    ",
                                          kFullA + kFullB + " " + kKatakanaA,
                                          kIdeoSpace + "x" + kIdeoSpace,
                                          "  " + std::string("\x80\xA0\xFD\xFF\x81", 5) + " ",
                                          std::string("a\0b", 3),
                                          kKanji + kKanji + "  ",
                                          "  " + kKanji,
                                          " .x",
                                          "x\x82"};
  std::string mailbox = "Subject: s\r\n\r\n";
  for (const std::string& line : lines) mailbox += line + "\r\nx\r\n";
  WriteMailbox(1, mailbox + ".\r\n");
  for (const int ank : {0, -1}) {
    for (const int spc : {0, -1}) {
      CurrentSettings settings = testing::WithOptions(0);
      settings.options.dtAnk = static_cast<int16_t>(ank);
      settings.options.dtSpc = static_cast<int16_t>(spc);
      UseSettings(settings);
      std::string memo;
      for (const std::string& line : lines) {
        memo += EditBodyLine(settings.options, line) + "\r\nx\r\n";
      }
      Convert(1);
      EXPECT_EQ(Listing(Destination(1)),
                (std::map<std::u16string, std::string>{{Memo(u"001 s"), memo}}))
          << "ank " << ank << " spc " << spc;
    }
  }
}

TEST_F(ConversionFixture, SlotsKeepTheirOwnFoldersAndNumbers) {
  WriteMailbox(1, Crlf({"Subject: one", "", "a", ".", "Subject: two", "", "b", "."}));
  // Slot 2 has no mailbox: its folder is left exactly as it is.
  WriteFile(Destination(2) / "OLD.txt", "old");
  // Slot 3 has an empty mailbox: only the .txt files directly in its folder go.
  WriteMailbox(3, "");
  WriteFile(Destination(3) / "old.txt", "old");
  WriteFile(Destination(3) / "OLD2.TXT", "old");
  WriteFile(Destination(3) / ".txt", "old");
  WriteFile(Destination(3) / "keep.doc", "keep");
  WriteFile(Destination(3) / "keep.txt.bak", "keep");
  WriteFile(Destination(3) / "sub.txt" / "inner.txt", "keep");
  WriteMailbox(10, Crlf({"Subject: ten", "", "c", "."}));

  std::vector<int16_t> slots;
  std::vector<std::pair<std::u16string, std::u16string>> messages;
  const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem()};
  const auto reports = RunConversion(
      context,
      [&](std::u16string_view text, std::u16string_view caption) {
        EXPECT_EQ(slots.size(), 10u) << "the message comes after the last slot";
        messages.emplace_back(text, caption);
      },
      [&](int16_t slot, const SlotReport&) { slots.push_back(slot); });

  EXPECT_EQ(slots, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, u"変換処理が終了しました。\n作成したメモ: 3 件");
  EXPECT_EQ(messages[0].second, u"Boxferry");

  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{{Memo(u"001 one"), Crlf({"a"})},
                                                   {Memo(u"002 two"), Crlf({"b"})}}));
  EXPECT_EQ(Listing(Destination(2)), (std::map<std::u16string, std::string>{{u"OLD.txt", "old"}}));
  EXPECT_EQ(Listing(Destination(3)),
            (std::map<std::u16string, std::string>{
                {u"keep.doc", "keep"}, {u"keep.txt.bak", "keep"}, {u"sub.txt", "<dir>"}}));
  EXPECT_EQ(testing::ReadBytes(Destination(3) / "sub.txt" / "inner.txt"), "keep");
  EXPECT_EQ(Listing(Destination(10)),
            (std::map<std::u16string, std::string>{{Memo(u"001 ten"), Crlf({"c"})}}));
  for (int slot : {4, 5, 6, 7, 8, 9}) EXPECT_FALSE(fs::exists(Destination(slot))) << slot;

  EXPECT_TRUE(reports[0].mailboxFound);
  EXPECT_EQ(reports[0].memosWritten, 2);
  EXPECT_FALSE(reports[1].mailboxFound);
  EXPECT_TRUE(reports[2].mailboxFound);
  EXPECT_EQ(reports[2].memosWritten, 0);
  // Each slot counts its own memos, not those of the slots before it.
  EXPECT_EQ(reports[9].memosWritten, 1);
  EXPECT_EQ(reports[9].memosFailed, 0);
}

// Answers "go on" to the first goOn questions of the run, "stop" to the
// rest, and keeps what it was told.
class StoppingWatcher final : public RunWatcher {
 public:
  explicit StoppingWatcher(int goOn) : goOn_(goOn) {}
  void Progress(const SlotProgress& progress) override { told.push_back(progress); }
  bool StopRequested() override { return ++asked_ > goOn_; }

  std::vector<SlotProgress> told;

 private:
  int goOn_;
  int asked_ = 0;
};

// The run asks before each slot, each old memo's deletion and each memo, and
// a stop keeps what is written and leaves the slots not begun as they are;
// with or without decoding.
TEST_F(ConversionFixture, AWatcherSeesTheRunAndStopsItBetweenMemos) {
  const std::string slot1 = Crlf({"Subject: one", "", "a", ".", "Subject: two", "", "b", "", "b",
                                  ".", "Subject: three", "", "c", "."});
  const std::map<std::u16string, std::string> memos1 = {{Memo(u"001 one"), Crlf({"a"})},
                                                        {Memo(u"002 two"), Crlf({"b", "", "b"})},
                                                        {Memo(u"003 three"), Crlf({"c"})}};
  const std::map<std::u16string, std::string> old = {{u"old.txt", "old"}};
  using Listed = std::map<std::u16string, std::string>;
  struct Case {
    int goOn;         // questions answered "go on"
    int stoppedSlot;  // 0: the run went to its end
    Listed becky1, becky2;
    int32_t memos1;  // slot 1's memos written
  };
  const Case cases[] = {
      {0, 1, old, old, 0},  // before slot 1: nothing touched
      {1, 1, old, old, 0},  // slot 1 begun, before its old memo's deletion
      {2, 1, {}, old, 0},   // its old memos gone, before its first memo
      {3, 1, {{Memo(u"001 one"), Crlf({"a"})}}, old, 1},
      {4, 1, {{Memo(u"001 one"), Crlf({"a"})}, {Memo(u"002 two"), Crlf({"b", "", "b"})}}, old, 2},
      {5, 2, memos1, old, 3},  // slot 1 whole, slot 2 not begun
      {6, 2, memos1, old, 3},  // slot 2 begun, before its old memo's deletion
      {100, 0, memos1, {{Memo(u"001 four"), Crlf({"d"})}}, 3},
  };
  for (const int16_t decode : {int16_t{0}, int16_t{1}}) {
    for (const Case& c : cases) {
      const std::string what =
          "go on " + std::to_string(c.goOn) + ", decode " + std::to_string(decode);
      fs::remove_all(folder_ / "infocarry");
      fs::remove_all(folder_ / "becky");
      WriteMailbox(1, slot1);
      WriteMailbox(2, Crlf({"Subject: four", "", "d", "."}));
      WriteFile(Destination(1) / "old.txt", "old");
      WriteFile(Destination(2) / "old.txt", "old");
      settings_.options.decode = decode;
      StoppingWatcher watcher(c.goOn);
      const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem(), &watcher};
      std::vector<int16_t> slots;
      std::u16string shown;
      const auto reports = RunConversion(
          context, [&](std::u16string_view text, std::u16string_view) { shown = text; },
          [&](int16_t slot, const SlotReport&) { slots.push_back(slot); });

      EXPECT_EQ(Listing(Destination(1)), c.becky1) << what;
      EXPECT_EQ(Listing(Destination(2)), c.becky2) << what;
      EXPECT_EQ(reports[0].memosWritten, c.memos1) << what;
      for (int slot = 1; slot <= 10; ++slot) {
        EXPECT_EQ(reports[static_cast<size_t>(slot - 1)].stopped, slot == c.stoppedSlot)
            << what << ", slot " << slot;
      }
      // The slots after the stop are not begun at all.
      EXPECT_EQ(slots.size(), c.stoppedSlot == 0 ? 10u : static_cast<size_t>(c.stoppedSlot))
          << what;
      EXPECT_EQ(shown.find(u"中止した位置: ") != std::u16string::npos, c.stoppedSlot != 0) << what;
      // Stopped before any slot was tried, the run does not say that none has
      // a mailbox.
      if (c.goOn == 0) {
        EXPECT_EQ(shown, std::u16string(kCompletionText) +
                             u"\n作成したメモ: 0 件\n\n中止した位置: Becky1 の前");
      }
      if (c.goOn == 1) {
        EXPECT_EQ(
            shown,
            std::u16string(kCompletionText) +
                u"\n作成したメモ: 0 件\n\n中止した位置: Becky1 の古いメモの削除中 (削除済み 0 "
                u"件、残り 1 件)");
      }

      // Slot by slot, from its start (nothing read) to its whole mailbox and
      // every memo it wrote.
      for (int16_t slot : {int16_t{1}, int16_t{2}}) {
        std::vector<SlotProgress> told;
        for (const SlotProgress& progress : watcher.told) {
          if (progress.slot == slot) told.push_back(progress);
        }
        const SlotReport& report = reports[static_cast<size_t>(slot - 1)];
        if (!report.mailboxFound) {
          EXPECT_TRUE(told.empty()) << what << ", slot " << slot;
          continue;
        }
        const uint64_t size = fs::file_size(Mailbox(slot));
        ASSERT_GE(told.size(), 2u) << what;
        EXPECT_EQ(told.front().bytesRead, 0u) << what;
        EXPECT_EQ(told.front().memosWritten, 0) << what;
        for (size_t i = 1; i < told.size(); ++i) {
          EXPECT_GE(told[i].bytesRead, told[i - 1].bytesRead) << what;
          EXPECT_GE(told[i].memosWritten, told[i - 1].memosWritten) << what;
        }
        for (const SlotProgress& progress : told) EXPECT_EQ(progress.mailboxBytes, size) << what;
        // Memos are told as they are counted, which may be some memos after
        // they were read; the slot's end tells them all.
        for (const SlotProgress& progress : told) {
          EXPECT_LE(progress.memosWritten, report.memosWritten) << what;
        }
        EXPECT_EQ(told.back().memosWritten, report.memosWritten) << what;
        if (!report.stopped) {
          EXPECT_EQ(told.back().bytesRead, size) << what;
        }
      }
    }
  }
}

// Asks to stop once told that at least so many old memos have gone, and
// keeps what it was told.
class DeletionStopper final : public RunWatcher {
 public:
  explicit DeletionStopper(int64_t after) : after_(after) {}
  void Progress(const SlotProgress& progress) override {
    told.push_back(progress);
    if (progress.deletingOldMemos && progress.oldMemosDeleted >= after_) stop_ = true;
  }
  bool StopRequested() override { return stop_; }

  std::vector<SlotProgress> told;

 private:
  int64_t after_;
  bool stop_ = false;
};

// The old memos' deletion is told as it goes, counted against what the
// listing found, and a stop between two deletions leaves the rest and the
// mailbox unread; the completion message says how far it came.
TEST_F(ConversionFixture, AStopBetweenTwoDeletionsSaysHowManyWentAndWereLeft) {
  WriteMailbox(1, Crlf({"Subject: one", "", "a", "."}));
  WriteFile(Destination(1) / "keep.doc", "keep");
  constexpr int64_t kOld = 300;
  for (const int64_t after : {int64_t{0}, int64_t{70}}) {
    const std::string what = "after " + std::to_string(after);
    for (int64_t i = 0; i < kOld; ++i) {
      WriteFile(Destination(1) / (std::to_string(i) + ".txt"), "old");
    }
    DeletionStopper watcher(after);
    const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem(), &watcher};
    std::u16string shown;
    const auto reports = RunConversion(
        context, [&](std::u16string_view text, std::u16string_view) { shown = text; });
    const SlotReport& report = reports[0];
    EXPECT_TRUE(report.stopped && report.stoppedDeleting) << what;
    const int64_t deleted = report.oldMemosDeleted;
    EXPECT_GE(deleted, after) << what;
    EXPECT_LT(deleted, kOld) << what;
    EXPECT_EQ(report.oldMemosLeft, kOld - deleted) << what;
    EXPECT_EQ(report.memosWritten, 0) << what;
    EXPECT_EQ(Listing(Destination(1)).size(), static_cast<size_t>(kOld - deleted + 1)) << what;
    EXPECT_EQ(shown,
              std::u16string(kCompletionText) +
                  u"\n作成したメモ: 0 件\n\n中止した位置: Becky1 の古いメモの削除中 (削除済み " +
                  Decimal(deleted) + u" 件、残り " + Decimal(kOld - deleted) + u" 件)")
        << what;
    // Counted first, then told as they go, and no memo meanwhile; the
    // slot's last news is the deletion's end.
    std::vector<SlotProgress> deleting;
    for (const SlotProgress& progress : watcher.told) {
      if (progress.deletingOldMemos) deleting.push_back(progress);
    }
    ASSERT_FALSE(deleting.empty()) << what;
    EXPECT_EQ(deleting.front().oldMemosDeleted, 0) << what;
    for (size_t i = 0; i < deleting.size(); ++i) {
      EXPECT_EQ(deleting[i].oldMemosFound, kOld) << what;
      EXPECT_EQ(deleting[i].memosWritten, 0) << what;
      if (i > 0) {
        EXPECT_GE(deleting[i].oldMemosDeleted, deleting[i - 1].oldMemosDeleted) << what;
      }
    }
    EXPECT_FALSE(watcher.told.back().deletingOldMemos) << what;
    EXPECT_EQ(watcher.told.back().oldMemosDeleted, deleted) << what;
  }
}

// A slot whose memo folder is an earlier slot's (a link to it) touches
// nothing there: the earlier slot's memos stay, and the slot fails on a
// line of its own.
TEST_F(ConversionFixture, ASlotWhoseFolderIsAnEarliersTouchesNothing) {
  WriteMailbox(1, Crlf({"Subject: one", "", "a", "."}));
  WriteMailbox(2, Crlf({"Subject: two", "", "b", "."}));
  WriteMailbox(3, Crlf({"Subject: three", "", "c", "."}));
  fs::create_directories(Destination(1));
  std::error_code error;
  fs::create_directory_symlink(Destination(1), Destination(2).parent_path() / "Becky2", error);
  if (error) GTEST_SKIP() << "no folder links here: " << error.message();
  std::u16string shown;
  std::vector<SlotReport> done;
  const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem()};
  const auto reports =
      RunConversion(context, [&](std::u16string_view text, std::u16string_view) { shown = text; });
  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{{Memo(u"001 one"), Crlf({"a"})}}));
  EXPECT_EQ(Listing(Destination(3)),
            (std::map<std::u16string, std::string>{{Memo(u"001 three"), Crlf({"c"})}}));
  EXPECT_EQ(reports[1].sameFolderAs, 1);
  EXPECT_TRUE(reports[1].Failed());
  EXPECT_EQ(reports[1].memosWritten, 0);
  EXPECT_EQ(reports[2].sameFolderAs, 0);
  EXPECT_EQ(shown,
            std::u16string(kCompletionText) +
                u"\n作成したメモ: 2 件\n\n他のスロットと同じフォルダ: Becky2 (Becky1 と同じ)");
}

// Changes the slot's mailbox once, as a mail client compacting it would,
// when its first bytes have been read.
class MailboxChanger final : public RunWatcher {
 public:
  explicit MailboxChanger(std::function<void()> change) : change_(std::move(change)) {}
  void Progress(const SlotProgress& progress) override {
    if (progress.bytesRead == 0 || !change_) return;
    change_();
    change_ = nullptr;
  }
  bool StopRequested() override { return false; }

 private:
  std::function<void()> change_;
};

// A mailbox that shrinks or is replaced while the slot reads it is not read
// to its end: the memo in progress goes, those before it stay whole. One
// that grows is read on.
TEST_F(ConversionFixture, AMailboxChangedWhileReadIsNotReadToItsEnd) {
  const std::string body(3 * 1024 * 1024, 'x');
  const std::string mailbox = Crlf({"Subject: one", "", "a", ".", "Subject: two", "", body, ".",
                                    "Subject: three", "", "c", "."});
  const fs::path path = Mailbox(1);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool incomplete;
    size_t memos;
  };
  const Case cases[] = {
      {"truncated", [&] { fs::resize_file(path, mailbox.size() / 2); }, true, 1},
      {"replaced",
       [&] {
         WriteFile(path.parent_path() / "new.mbx", Crlf({"Subject: new", "", "n", "."}));
         std::error_code error;
         fs::rename(path.parent_path() / "new.mbx", path, error);
         // Windows does not rename over a file open without FILE_SHARE_DELETE.
         if (error) fs::resize_file(path, mailbox.size() / 2);
       },
       true, 1},
      {"grown",
       [&] {
         std::ofstream(path, std::ios::binary | std::ios::app)
             << Crlf({"Subject: four", "", "d", "."});
       },
       false, 4},
  };
  for (const Case& c : cases) {
    fs::remove_all(Destination(1));
    WriteMailbox(1, mailbox);
    MailboxChanger watcher(c.change);
    const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem(), &watcher};
    std::u16string shown;
    const auto reports = RunConversion(
        context, [&](std::u16string_view text, std::u16string_view) { shown = text; });
    EXPECT_EQ(reports[0].mailboxIncomplete, c.incomplete) << c.what;
    EXPECT_EQ(reports[0].Failed(), c.incomplete) << c.what;
    const auto listing = Listing(Destination(1));
    EXPECT_EQ(listing.size(), c.memos) << c.what;
    EXPECT_EQ(listing.begin()->second, Crlf({"a"})) << c.what;
    if (c.incomplete) {
      EXPECT_NE(shown.find(u"最後まで読めなかったメールボックス: 1 個"), std::u16string::npos)
          << c.what;
    }
  }
}

TEST_F(ConversionFixture, TitlesTakeTheLastDateOfTheirOwnHeader) {
  settings_.options.hdDate = -1;
  WriteMailbox(1, Crlf({"Date: 1 Jan 2000 00:00:00 +0900", "Date: 18 Aug 2000 05:47:32 +0900",
                        "Subject: a", "", "x", ".", "Subject: \x97\x88\x8F\x54", "", "y", "."}));
  Convert(1);
  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{
                {Memo(u"001 08.18 a"), Crlf({"x"})},
                {u"002 来週" + std::u16string(32, u' ') + u".txt", Crlf({"y"})}}));
}

TEST_F(ConversionFixture, NoMailboxAnywhereStillEndsWithTheMessage) {
  int shown = 0;
  const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem()};
  RunConversion(context, [&](std::u16string_view, std::u16string_view) { ++shown; });
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(fs::is_empty(folder_ / "infocarry"));
}

TEST_F(ConversionFixture, RunningTwiceGivesTheSameFiles) {
  WriteMailbox(1, Crlf({"Subject: one", "", "a", ".", "Subject: two", "", "b", "."}));
  Convert(1);
  const auto first = Listing(Destination(1));
  // A memo of an earlier, longer mailbox goes too.
  WriteFile(Destination(1) / "003 gone.txt", "stale");
  Convert(1);
  EXPECT_EQ(Listing(Destination(1)), first);
  EXPECT_EQ(first.size(), 2u);
}

TEST_F(ConversionFixture, UnusableMailboxOrDestination) {
  // A mailbox path that is a folder counts as no mailbox: nothing changes.
  fs::create_directories(Mailbox(1));
  WriteFile(Destination(1) / "old.txt", "old");
  EXPECT_FALSE(Convert(1).mailboxFound);
  EXPECT_EQ(Listing(Destination(1)), (std::map<std::u16string, std::string>{{u"old.txt", "old"}}));

  // A destination that is a file: every memo fails, keeps its number, and
  // the file stays as it was.
  WriteMailbox(2, Crlf({"Subject: a", "", "x", ".", "Subject: b", "", "y", "."}));
  WriteFile(Destination(2), "not a folder");
  const SlotReport report = Convert(2);
  EXPECT_TRUE(report.mailboxFound);
  EXPECT_EQ(report.memosWritten, 0);
  EXPECT_EQ(report.memosFailed, 2);
  EXPECT_EQ(testing::ReadBytes(Destination(2)), "not a folder");
}

TEST_F(ConversionFixture, UnnamableMemosFallBackToTheirNumber) {
  std::string mailbox;
  // A tab from the subject is a control character no file name may hold.
  mailbox += Crlf({"Subject: tab\there", "", "a", "."});
  // A folder where the memo file should be.
  mailbox += Crlf({"Subject: taken", "", "b", "."});
  fs::create_directories(Destination(1) / fs::path(Memo(u"002 taken")));
  // From 1000 on, a subject that fills its budget leaves no room for the
  // longer number, and the title fails.
  for (int i = 3; i < 1000; ++i) mailbox += Crlf({"", "."});
  mailbox += Crlf({"Subject: " + std::string(40, 'a'), "", "c", "."});
  mailbox += Crlf({"Subject: short", "", "d", "."});
  WriteMailbox(1, mailbox);

  const SlotReport report = Convert(1);
  EXPECT_EQ(report.memosWritten, 1001);
  EXPECT_EQ(report.memosFailed, 0);
  const auto files = Listing(Destination(1));
  EXPECT_EQ(files.at(u"001.txt"), Crlf({"a"}));
  EXPECT_EQ(files.at(u"002.txt"), Crlf({"b"}));
  EXPECT_EQ(files.at(Memo(u"002 taken")), "<dir>");
  EXPECT_EQ(files.at(Memo(u"500")), "");
  EXPECT_EQ(files.at(u"1000.txt"), Crlf({"c"}));
  EXPECT_EQ(files.at(Memo(u"1001 short")), Crlf({"d"}));
  EXPECT_EQ(files.size(), 1002u);
}

// Passes everything to the real file system, but refuses chosen memo files,
// can break writes, and watches how many files are open at once.
class FaultyFileSystem final : public FileSystem {
 public:
  std::vector<std::u16string> refused;  // memo names holding one of these fail
  bool failWrites = false;
  int openFiles = 0;
  int mostOpen = 0;

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    auto reader = SystemFileSystem().OpenForReading(path);
    if (!reader) return nullptr;
    return std::make_unique<Reader>(*this, std::move(reader));
  }
  bool CreateFolder(const std::u16string& path) override {
    return SystemFileSystem().CreateFolder(path);
  }
  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    return SystemFileSystem().DeleteTxtFiles(folder);
  }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    const std::u16string name = path.substr(path.find_last_of(u"\\/") + 1);
    for (const auto& part : refused) {
      if (name.find(part) != std::u16string::npos) return nullptr;
    }
    auto writer = SystemFileSystem().CreateForWriting(path);
    if (!writer) return nullptr;
    return std::make_unique<Writer>(*this, std::move(writer));
  }
  bool IsMissing(const std::u16string& path) override { return SystemFileSystem().IsMissing(path); }

 private:
  struct Tracked {
    explicit Tracked(FaultyFileSystem& owner) : fileSystem(owner) {
      fileSystem.mostOpen = std::max(fileSystem.mostOpen, ++fileSystem.openFiles);
    }
    ~Tracked() { --fileSystem.openFiles; }
    FaultyFileSystem& fileSystem;
  };
  struct Reader final : ByteReader, Tracked {
    Reader(FaultyFileSystem& owner, std::unique_ptr<ByteReader> inner)
        : Tracked(owner), reader(std::move(inner)) {}
    std::optional<size_t> Read(char* buffer, size_t size) override {
      return reader->Read(buffer, size);
    }
    std::unique_ptr<ByteReader> reader;
  };
  struct Writer final : ByteWriter, Tracked {
    Writer(FaultyFileSystem& owner, std::unique_ptr<ByteWriter> inner)
        : Tracked(owner), writer(std::move(inner)) {}
    bool Write(std::string_view bytes) override {
      return !fileSystem.failWrites && writer->Write(bytes);
    }
    bool Close() override { return writer->Close(); }
    std::unique_ptr<ByteWriter> writer;
  };
};

TEST_F(ConversionFixture, MemoThatCannotBeCreatedKeepsItsNumber) {
  WriteMailbox(1, Crlf({"Subject: a", "", "x", ".", "Subject: b", "", "", "", "y", ".",
                        "Subject: c", "", "z"}));
  FaultyFileSystem fileSystem;
  fileSystem.refused = {u"002"};
  const SlotReport report = Convert(1, fileSystem);
  EXPECT_EQ(report.memosWritten, 2);
  EXPECT_EQ(report.memosFailed, 1);
  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{{Memo(u"001 a"), Crlf({"x"})},
                                                   {Memo(u"003 c"), Crlf({"z"})}}));
  EXPECT_EQ(fileSystem.mostOpen, 2);
  EXPECT_EQ(fileSystem.openFiles, 0) << "the unterminated memo is closed with the slot";
}

TEST_F(ConversionFixture, MemoThatCannotBeWrittenIsReportedAsFailed) {
  WriteMailbox(1, Crlf({"Subject: a", "", "x", ".", "Subject: b", "", "."}));
  FaultyFileSystem fileSystem;
  fileSystem.failWrites = true;
  const SlotReport report = Convert(1, fileSystem);
  EXPECT_EQ(report.memosWritten, 1) << "the empty memo needed no write";
  EXPECT_EQ(report.memosFailed, 1);
}

// A mailbox of any size that exists only as it is read, and memo files that
// only note how far the mailbox had been read when they got their first line.
class GeneratedFileSystem final : public FileSystem {
 public:
  explicit GeneratedFileSystem(uint64_t size) : size_(size) {}

  uint64_t delivered = 0;
  std::vector<uint64_t> deliveredAtFirstLine;

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string&) override {
    return std::make_unique<Reader>(*this);
  }
  bool CreateFolder(const std::u16string&) override { return true; }
  int32_t DeleteTxtFiles(const std::u16string&) override { return 0; }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string&) override {
    return std::make_unique<Writer>(*this);
  }

 private:
  struct Reader final : ByteReader {
    explicit Reader(GeneratedFileSystem& owner) : fileSystem(owner) {}
    std::optional<size_t> Read(char* buffer, size_t size) override {
      static const std::string message = Crlf({"Subject: s", "", std::string(1000, 'x'), "."});
      size_t n = 0;
      while (n < size && fileSystem.delivered < fileSystem.size_) {
        buffer[n++] = message[fileSystem.delivered++ % message.size()];
      }
      return n;
    }
    GeneratedFileSystem& fileSystem;
  };
  struct Writer final : ByteWriter {
    explicit Writer(GeneratedFileSystem& owner) : fileSystem(owner) {}
    bool Write(std::string_view) override {
      if (!written) fileSystem.deliveredAtFirstLine.push_back(fileSystem.delivered);
      written = true;
      return true;
    }
    bool Close() override { return true; }
    GeneratedFileSystem& fileSystem;
    bool written = false;
  };
  uint64_t size_;
};

TEST_F(ConversionFixture, MailboxIsStreamed) {
  const uint64_t size = 16u << 20;
  GeneratedFileSystem fileSystem(size);
  const SlotReport report = Convert(1, fileSystem);
  EXPECT_EQ(fileSystem.delivered, size);
  ASSERT_GT(report.memosWritten, 16000);
  // Each memo gets its lines while the mailbox is still being read, never
  // more than a read buffer ahead.
  EXPECT_LT(fileSystem.deliveredAtFirstLine.front(), 1u << 20);
  EXPECT_LT(size - fileSystem.deliveredAtFirstLine.back(), 1u << 20);
}

TEST_F(ConversionFixture, LongLinesPassWhole) {
  std::string line(6 * 1024 * 1024, 'x');
  for (size_t i = 0; i < line.size(); i += 4099) line[i] = '\n';
  line += kKanji;
  WriteMailbox(1, Crlf({"Subject: big", "", line, "."}));
  Convert(1);
  EXPECT_EQ(testing::ReadBytes(Destination(1) / fs::path(Memo(u"001 big"))), line + "\r\n");
}

// ---------------------------------------------------------------- long lines

// A mailbox held in memory, read in uneven pieces, and memos kept in memory.
class MemoryFileSystem final : public FileSystem {
 public:
  explicit MemoryFileSystem(std::string mailbox) : mailbox_(std::move(mailbox)) {}

  std::map<std::u16string, std::string> memos;

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string&) override {
    return std::make_unique<testing::UnevenReader>(mailbox_,
                                                   std::vector<size_t>{4093, 65536, 1, 30011});
  }
  bool CreateFolder(const std::u16string&) override { return true; }
  int32_t DeleteTxtFiles(const std::u16string&) override { return 0; }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    return std::make_unique<Writer>(memos[path.substr(path.find_last_of(u'\\') + 1)]);
  }

 private:
  struct Writer final : ByteWriter {
    explicit Writer(std::string& memo) : text(memo) {}
    bool Write(std::string_view bytes) override {
      text.append(bytes);
      return true;
    }
    bool Close() override { return true; }
    std::string& text;
  };
  std::string mailbox_;
};

// Body lines far longer than a read, of spaces, dots, lone LFs and double-byte
// characters (the lead byte of one at any place a piece may end), come out as
// the body options make of each whole line: the line trimmed right, narrowed,
// then trimmed at both ends with dtSpc; runs of blank lines collapse and a
// line of a dot between spaces ends the memo, however many spaces.
TEST(LongLines, ComeOutAsTheirWholeLinesWould) {
  const std::vector<std::string> alphabet = {" ",    "   ",  "x",        ".",
                                             "\n",   kFullA, kKatakanaA, kIdeoSpace,
                                             kKanji, "\x82", "\x83 ",    "\x81\x40\x81\x40"};
  std::mt19937 random(20000818);
  auto randomLine = [&](size_t size) {
    std::string line;
    while (line.size() < size) line += alphabet[random() % alphabet.size()];
    return line;
  };
  const size_t kLong = 200 * 1024;
  const std::string spaces(kLong, ' ');
  const std::vector<std::string> body = {randomLine(kLong),
                                         spaces,
                                         spaces,
                                         spaces + "x" + spaces,
                                         randomLine(kLong),
                                         "." + spaces + "x",
                                         spaces + "." + spaces + ".",
                                         randomLine(10),
                                         "." + spaces};
  std::string mailbox = "Subject: long\r\n\r\n";
  for (const std::string& line : body) mailbox += line + "\r\n";
  const std::string secondBody = randomLine(kLong);
  mailbox += "X-After: the terminator\r\n\r\n" + secondBody + "\r\n" + spaces + ".\r\n";

  const CodePage& codePage = SystemCodePage();
  auto trimRight = [](std::string_view text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  for (const int16_t ank : {int16_t{0}, int16_t{-1}}) {
    for (const int16_t spc : {int16_t{0}, int16_t{-1}}) {
      auto edit = [&](const std::string& line) {
        std::string edited(trimRight(line));
        if (ank != 0) edited = ToNarrowAnsi(codePage, edited);
        if (spc != 0) {
          edited.erase(0, std::min(edited.find_first_not_of(' '), edited.size()));
          edited.resize(trimRight(edited).size());
        }
        return edited;
      };
      // The memo of body lines up to the terminator, as the line rules say.
      auto memo = [&](const std::vector<std::string>& lines) {
        std::string text;
        bool previousBlank = false;
        for (const std::string& line : lines) {
          const bool blank = line.find_first_not_of(' ') == std::string::npos;
          if (!(blank && previousBlank)) text += edit(line) + "\r\n";
          previousBlank = blank;
        }
        return text;
      };
      CurrentSettings settings = testing::WithOptions(0);
      settings.options.dtAnk = ank;
      settings.options.dtSpc = spc;
      MemoryFileSystem fileSystem(mailbox);
      const ConversionContext context{settings, codePage, fileSystem};
      const SlotReport report = ConvertMailbox(context, 1);
      EXPECT_EQ(report.memosWritten, 2);
      const auto first = fileSystem.memos.find(Memo(u"001 long"));
      ASSERT_NE(first, fileSystem.memos.end());
      // The comparisons print no megabytes when they fail.
      EXPECT_TRUE(first->second == memo({body.begin(), body.end() - 1}))
          << "ank " << ank << " spc " << spc;
      const auto second = fileSystem.memos.find(Memo(u"002"));
      ASSERT_NE(second, fileSystem.memos.end());
      EXPECT_TRUE(second->second == memo({secondBody})) << "ank " << ank << " spc " << spc;
    }
  }
}

// A mailbox of a start, a pattern repeated to a size and an end, made as it
// is read; memos only count their bytes and note their names.
class PatternFileSystem final : public FileSystem {
 public:
  PatternFileSystem(std::string start, std::string pattern, uint64_t size, std::string end)
      : start_(std::move(start)), period_(pattern.size()), size_(size), end_(std::move(end)) {
    while (pattern_.size() < 64 * 1024 + period_) pattern_ += pattern;
  }

  std::vector<std::u16string> names;
  uint64_t written = 0;

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string&) override {
    return std::make_unique<Reader>(*this);
  }
  bool CreateFolder(const std::u16string&) override { return true; }
  int32_t DeleteTxtFiles(const std::u16string&) override { return 0; }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    names.push_back(path.substr(path.find_last_of(u'\\') + 1));
    return std::make_unique<Writer>(*this);
  }

 private:
  struct Reader final : ByteReader {
    explicit Reader(PatternFileSystem& owner) : fileSystem(owner) {}
    std::optional<size_t> Read(char* buffer, size_t size) override {
      const PatternFileSystem& f = fileSystem;
      const uint64_t total = f.start_.size() + f.size_ + f.end_.size();
      size_t n = 0;
      while (n < size && offset < total) {
        std::string_view from;
        if (offset < f.start_.size()) {
          from = std::string_view(f.start_).substr(offset);
        } else if (offset < f.start_.size() + f.size_) {
          const uint64_t at = offset - f.start_.size();
          from = std::string_view(f.pattern_).substr(at % f.period_);
          from = from.substr(0, std::min<uint64_t>(from.size(), f.size_ - at));
        } else {
          from = std::string_view(f.end_).substr(offset - f.start_.size() - f.size_);
        }
        const size_t take = std::min(from.size(), size - n);
        std::copy_n(from.data(), take, buffer + n);
        n += take;
        offset += take;
      }
      return n;
    }
    PatternFileSystem& fileSystem;
    uint64_t offset = 0;
  };
  struct Writer final : ByteWriter {
    explicit Writer(PatternFileSystem& owner) : fileSystem(owner) {}
    bool Write(std::string_view bytes) override {
      fileSystem.written += bytes.size();
      return true;
    }
    bool Close() override { return true; }
    PatternFileSystem& fileSystem;
  };
  std::string start_;
  std::string pattern_;  // over and over, so that a long read copies it at once
  size_t period_;
  uint64_t size_;
  std::string end_;
};

// Memory stays flat in the length of a line: a mailbox that is one line of
// LF-only line ends, a huge Subject line and a huge body line all convert in
// a few MiB, decoded or not. Under the sanitizers, which run slower, the
// inputs are smaller.
TEST(LongLines, MemoryStaysFlat) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr uint64_t kMiB = 1024 * 64;  // 1 GiB becomes 64 MiB
#else
  constexpr uint64_t kMiB = 1024 * 1024;
#endif
  constexpr uint64_t kGiB = 1024 * kMiB;
  constexpr size_t kLimit = 32 * 1024 * 1024;
  struct Case {
    const char* what;
    std::string start;
    std::string pattern;
    uint64_t size;
    std::string end;
    std::vector<std::u16string> names;
    uint64_t written;  // UINT64_MAX: not checked
  };
  // "abcア  　" and 64 KiB of ASCII words narrow to "abcｱ   " and the same:
  // an odd period puts each of its bytes at a piece's end somewhere, and the
  // ASCII keeps narrowing quick.
  std::string pattern = "abc" + kKatakanaA + "  " + kIdeoSpace;
  for (int i = 0; i < 8191; ++i) pattern += "xxxxxxx ";
  const uint64_t periods = kGiB / pattern.size();
  const std::vector<Case> cases = {
      {"a mailbox of LF-only line ends is one header line",
       "",
       "From: a@example.jp\nSubject: s\n\nbody\n.\n",
       kGiB,
       "",
       {},
       0},
      {"a Subject line of 200 MiB",
       "Subject: ",
       "a",
       200 * kMiB,
       "\r\n" + Crlf({"", "x", "."}),
       {Memo(u"001 " + std::u16string(36, u'a'))},
       3},
      {"a body line of 1 GiB",
       Crlf({"Subject: " + std::string(36, 'a'), ""}),
       pattern,
       periods * pattern.size(),
       "\r\n.\r\n",
       {Memo(u"001 " + std::u16string(36, u'a'))},
       periods * (pattern.size() - 2) - 1 + 2},
  };
  for (const Case& c : cases) {
    for (const int16_t decode : {int16_t{0}, int16_t{-1}}) {
      CurrentSettings settings = testing::WithOptions(0);
      settings.options.dtAnk = settings.options.dtSpc = -1;
      settings.options.decode = decode;
      PatternFileSystem fileSystem(c.start, c.pattern, c.size, c.end);
      const ConversionContext context{settings, SystemCodePage(), fileSystem};
      SlotReport report;
      size_t peak = 0;
      {
        const testing::AllocationWatch watch;
        report = ConvertMailbox(context, 1);
        peak = testing::AllocationWatch::Peak();
      }
      EXPECT_LT(peak, kLimit) << c.what << (decode ? " (decoded)" : "");
      EXPECT_FALSE(report.mailboxIncomplete) << c.what;
      // Decoded, a header that the mailbox ends in is a message of its own.
      const std::vector<std::u16string> names =
          decode != 0 && c.names.empty() ? std::vector<std::u16string>{Memo(u"001")} : c.names;
      EXPECT_EQ(fileSystem.names, names) << c.what << (decode ? " (decoded)" : "");
      // Decoded, a text line this long is cut into several.
      if (decode == 0) {
        EXPECT_EQ(fileSystem.written, c.written) << c.what;
      } else {
        EXPECT_GE(fileSystem.written, c.written / 10 * 9) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace boxferry
