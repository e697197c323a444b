// Decoding reads mail as mail readers do: header framing, field names,
// unlabelled 8-bit text, control characters in the subject, dates, and the
// smaller shapes of MIME structure. Each case is a whole mailbox converted
// with decoding on, judged by its memo names and contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "allocation_watch.h"
#include "conversion/conversion.h"
#include "store/file_system.h"
#include "host/current_settings.h"
#include "home_folders.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

namespace fs = std::filesystem;
using testing::Crlf;
using Memos = std::map<std::u16string, std::string>;

// Expected contents and the width that Memo fills up to both go through the code page that the
// conversion is given, where an ASCII letter takes one byte and a full-width kana or kanji two.
std::string Cp932(std::u16string_view text) { return SystemCodePage().FromUnicode(text); }

// A memo file's name: the title shown, filled with spaces to 40 bytes.
std::u16string Memo(std::u16string_view shown) {
  // The title must take 40 bytes at most: the subtraction below is unsigned, and a longer title
  // would ask for a huge fill.
  std::u16string name(shown);
  // The fill is counted in code page 932 bytes, not in characters: "001 テスト" has 7 characters but
  // 4 + 6 = 10 bytes, so 30 spaces follow.
  name.append(40 - Cp932(shown).size(), u' ');
  return name + u".txt";
}

// Memo lines, each ended by CR LF, in code page 932.
std::string Text(std::initializer_list<std::u16string_view> lines) {
  std::string bytes;
  // The line end is added to an empty line too, so Text({u""}) is one blank line; a memo without
  // content is written as "" in the cases.
  for (const std::u16string_view line : lines) bytes += Cp932(line) + "\r\n";
  return bytes;
}

// Encodes each UTF-16 unit by itself, which holds for characters up to U+FFFF only; a surrogate
// pair would come out as two three-byte sequences, so test text must keep to single units. テ,
// U+30C6, takes the last branch and gives E3 83 86.
std::string Utf8(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    const auto c = static_cast<uint32_t>(unit);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 11 bits, the upper five in the first byte: é, U+00E9, gives C3 A9.
      bytes += static_cast<char>(0xC0 | (c >> 6));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | (c >> 12));
      bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

// テスト in ISO-2022-JP and EUC-JP, and as an encoded word.
const std::string kJis = "\x1B$B%F%9%H\x1B(B";
// The bytes between the escapes of kJis with the top bit set: 25 46 becomes A5 C6.
const std::string kEuc = "\xA5\xC6\xA5\xB9\xA5\xC8";
// The base64 holds the bytes of kJis with both escapes, so a title of テスト shows that the word was
// decoded and then converted from ISO-2022-JP.
const std::string kWord = "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=";

// Names and contents, the contents cut short.
std::string Shown(const Memos& memos) {
  std::string shown;
  for (const auto& [name, content] : memos) {
    // The cut counts bytes and may split a two-byte character; it keeps a failure of the
    // 40000-line case in SmallerShapes readable.
    shown += "  \"" + fs::path(name).string() + "\": \"" + content.substr(0, 200) +
             (content.size() > 200 ? "..." : "") + "\"\n";
  }
  return shown;
}

// Check takes a case through one whole conversion of mailbox 1 and compares the destination folder
// with the expected map in one step. A missing memo, an extra one, a wrong name and a single wrong
// byte each fail the case.
class MailReading : public testing::HomeFoldersFixture {
 protected:
  // The keys of memos are full file names as Memo builds them, fill and extension included, and
  // the values are bytes in code page 932. A memo that is expected to be empty still needs its
  // entry.
  struct Case {
    const char* what;
    std::string mailbox;
    Memos memos;
    bool dateAndTime = false;  // the title options for date and time
  };

  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Settings are made anew for each case, so that the date and time options of one case do not
      // carry over into the next.
      CurrentSettings settings = testing::WithOptions(0);
      settings.options.decode = -1;
      if (c.dateAndTime) settings.options.hdDate = settings.options.hdTime = -1;
      UseSettings(settings);
      // The listing below must hold this case's memos only; removing the folder first means that
      // it does not depend on what an earlier case wrote. A folder that is not there is no error.
      fs::remove_all(Destination(1));
      WriteMailbox(1, c.mailbox);
      const ConversionContext context{settings_, SystemCodePage(), SystemFileSystem()};
      const SlotReport report = ConvertMailbox(context, 1);
      // EXPECT rather than ASSERT lets the comparison and the later cases run after a failure, so
      // the message has to name its case.
      EXPECT_EQ(report.memosFailed, 0) << c.what;
      const Memos memos = Listing(Destination(1));
      if (memos != c.memos)
        ADD_FAILURE() << c.what << ":\n" << Shown(memos) << "instead of\n" << Shown(c.memos);
    }
  }
};

// A line of a space or a TAB alone is a continuation, and only an empty line ends a header in the
// regular way. A first line that fits neither form is itself kept as body text, so nothing of it
// is lost. In the last case the two text parts share one memo, with a blank line between them.
TEST_F(MailReading, HeaderFraming) {
  Check({
      {"a folded line of only white space continues its field",
       Crlf({"X-Report: spam score 0.0", " ", "\t", "  pts rule", "Subject: " + kWord, "", "body",
             "."}),
       {{Memo(u"001 テスト"), Text({u"body"})}}},
      {"the first line that is neither field nor continuation starts the body",
       Crlf({"Subject: no blank line", "Dear all: the plan", "second line", "."}),
       {{Memo(u"001 no blank line"), Text({u"Dear all: the plan", u"second line"})}}},
      {"an envelope line is passed over",
       Crlf({"From sato@example.jp Fri Aug 18 14:03:00 2000", "Subject: envelope", "", "b", "."}),
       {{Memo(u"001 envelope"), Text({u"b"})}}},
      {"a line with 8-bit bytes before its colon is no field",
       Crlf({"Subject: s", "\x8C\x8F\x96\xBC: x", "."}),
       {{Memo(u"001 s"), Text({u"件名: x"})}}},
      {"a header only, ended by the terminator line, is a memo of its own",
       Crlf({"Subject: only a header", "X-Note: n", ".", "Subject: next", "", "body", "."}),
       {{Memo(u"001 only a header"), ""}, {Memo(u"002 next"), Text({u"body"})}}},
      {"a header only at the end of the mailbox is a memo too",
       Crlf({"Subject: a", "", "x", ".", "Subject: last", "X-Note: n"}),
       {{Memo(u"001 a"), Text({u"x"})}, {Memo(u"002 last"), ""}}},
      {"part headers: a white-space line continues, a non-field line starts the body",
       Crlf({"Subject: parts", "Content-Type: multipart/mixed; boundary=\"b1\"", "", "--b1",
             "Content-Type: text/plain;", " ", " charset=ISO-2022-JP", "", kJis, "--b1",
             "Content-Type: text/plain", "no blank line after this part header", "--b1--", "."}),
       {{Memo(u"001 parts"), Text({u"テスト", u"", u"no blank line after this part header"})}}},
  });
}

// A line that is neither a field nor a continuation, and the continuation
// lines under it, are passed over when a field follows them; otherwise the
// header ends before it.
TEST_F(MailReading, StrayHeaderLines) {
  // The first case turns on the date and time options, so its title also shows that the Date field
  // after the stray line was read: 08.18 and 1403.
  const std::string date = "Date: Fri, 18 Aug 2000 14:03:00 +0900";
  const std::string utf8Base64 = "44OG44K544OI";  // テスト
  // Puts the given header on the second part of a multipart whose body is the eight characters
  // UEsDBA==. They decode to 4 bytes, so a listed size of 4 shows that the
  // Content-Transfer-Encoding after a stray line took effect, while the characters themselves in
  // the memo show that the body was read as plain text.
  const auto parts = [](std::initializer_list<std::string> partHeader) {
    return Crlf({"Subject: p", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                 "Content-Type: text/plain", "", "see", "--b"}) +
           Crlf(partHeader) + Crlf({"", "UEsDBA==", "--b--", "."});
  };
  // When a stray line turns out to begin the body, the continuation lines under it and the empty
  // line after them belong to the body too: "__", " under it", an empty line, "b". In the
  // application/zip case the unindented name parameter is such a line and is passed over, which is
  // why the attachment is listed without a name.
  Check({
      {"a broken relay's line between fields",
       Crlf({"From: a@b", "quite Delivered-To: c@d", "Subject: " + kWord, date, "", "body", "."}),
       {{Memo(u"001 08.18 1403 テスト"), Text({u"body"})}},
       true},
      {"a line of underscores before the MIME fields",
       Crlf({"Subject: s", "__", "Content-Type: text/plain; charset=utf-8",
             "Content-Transfer-Encoding: base64", "", utf8Base64, "."}),
       {{Memo(u"001 s"), Text({u"テスト"})}}},
      {"a field name with an 8-bit letter, and a continuation line under it",
       Crlf({"Subject: s",
             "Inval\xC3\xAC"
             "d-Header: x",
             "\tmore of it", "Content-Type: text/plain; charset=utf-8",
             "Content-Transfer-Encoding: base64", "", utf8Base64, "."}),
       {{Memo(u"001 s"), Text({u"テスト"})}}},
      {"the message's first line",
       Crlf({"garbage", "Subject: " + kWord, "", "b", "."}),
       {{Memo(u"001 テスト"), Text({u"b"})}}},
      {"a stray line before the empty line begins the body",
       Crlf({"Subject: s", "__", " under it", "", "b", "."}),
       {{Memo(u"001 s"), Text({u"__", u" under it", u"", u"b"})}}},
      {"a stray line before the terminator line begins the body",
       Crlf({"Subject: s", "__", ".", "Subject: next", "", "b", "."}),
       {{Memo(u"001 s"), Text({u"__"})}, {Memo(u"002 next"), Text({u"b"})}}},
      {"a stray line at the end of the mailbox begins the body",
       Crlf({"Subject: s", "__", " under it"}),
       {{Memo(u"001 s"), Text({u"__", u" under it"})}}},
      {"a part header: an unindented parameter",
       parts({"Content-Type: application/zip;", "name=\"a.zip\"",
              "Content-Transfer-Encoding: base64"}),
       {{Memo(u"001 p"), Text({u"see", u"[添付] 名前なし (application/zip, 4 バイト)"})}}},
      {"a part header: a stray line before its empty line begins the part's body",
       parts({"Content-Type: text/plain", "__"}),
       {{Memo(u"001 p"), Text({u"see", u"", u"__", u"", u"UEsDBA=="})}}},
      {"a part header: a stray line before a boundary begins the part's body",
       Crlf({"Subject: p", "Content-Type: multipart/mixed; boundary=b", "", "--b",
             "Content-Type: text/plain", "__", "--b", "Content-Type: text/plain", "", "two",
             "--b--", "."}),
       {{Memo(u"001 p"), Text({u"__", u"", u"two"})}}},
  });
}

// A byte order mark that an editor put before a message's header goes.
TEST_F(MailReading, ByteOrderMarkBeforeTheHeader) {
  // A name with 8-bit bytes is no field name, so a mark left in place would hide the Subject field
  // and turn it into body text. The second message has a mark of its own after a terminator line,
  // so looking at the start of the mailbox alone is not enough.
  Check({
      {"the mailbox's first message, and one after it",
       Crlf({"\xEF\xBB\xBFSubject: " + kWord, "", "b", ".", "\xEF\xBB\xBFSubject: two", "", "c",
             "."}),
       {{Memo(u"001 テスト"), Text({u"b"})}, {Memo(u"002 two"), Text({u"c"})}}},
  });
}

// Of two MIME fields of one name, the first counts; of two title fields, the
// last, as the memo title has always taken them.
TEST_F(MailReading, DuplicateMimeFields) {
  // Each expected memo tells the two fields apart. Were the second Content-Type taken, the
  // delimiter lines would show as text; were 8bit taken, the base64 would stay as it is; were
  // inline taken, "x" would stand in place of the attachment line. The size of 1 byte leaves out
  // the line end before the closing delimiter.
  Check({
      {"two Content-Type fields",
       Crlf({"Subject: first", "Subject: t", "Content-Type: multipart/alternative; boundary=b",
             "Content-Type: text/plain; charset=us-ascii", "", "--b", "Content-Type: text/plain",
             "", "plain", "--b--", "."}),
       {{Memo(u"001 t"), Text({u"plain"})}}},
      {"two Content-Transfer-Encoding fields",
       Crlf({"Subject: t", "Content-Type: text/plain; charset=utf-8",
             "Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: 8bit", "",
             "44OG44K544OI", "."}),
       {{Memo(u"001 t"), Text({u"テスト"})}}},
      {"two Content-Disposition fields",
       Crlf({"Subject: t", "Content-Type: multipart/mixed; boundary=b", "", "--b",
             "Content-Type: text/plain", "Content-Disposition: attachment; filename=a.txt",
             "Content-Disposition: inline", "", "x", "--b--", "."}),
       {{Memo(u"001 t"), Text({u"[添付] a.txt (text/plain, 1 バイト)"})}}},
  });
}

TEST_F(MailReading, FieldNames) {
  Check({
      {"names in any letter case, white space before the colon",
       Crlf({"DATE : Fri, 18 Aug 2000 14:03:00 +0900", "subject: lower case", "", "b", "."}),
       {{Memo(u"001 08.18 1403 lower case"), Text({u"b"})}},
       true},
      {"Subject with a space before its colon",
       Crlf({"Subject : spaced", "", "b", "."}),
       {{Memo(u"001 spaced"), Text({u"b"})}}},
  });
}

// Without a usable label the bytes themselves decide between UTF-8, EUC-JP, code page 932 and
// Latin text, and a us-ascii label does not stop this when 8-bit bytes occur. In the Latin body 92
// becomes ’ and 93 and 94 become “ and ”, and the ISO-2022-JP escapes on its second line are still
// honoured. The "?" for a letter that code page 932 lacks stays in bodies and attachment lines.
TEST_F(MailReading, UnlabelledEightBitText) {
  Check({
      {"a raw UTF-8 subject",
       Crlf({"Subject: [SPAM] " + Utf8(u"テスト"), "", "b", "."}),
       {{Memo(u"001 [SPAM] テスト"), Text({u"b"})}}},
      {"a raw EUC-JP subject",
       Crlf({"Subject: " + kEuc, "", "b", "."}),
       {{Memo(u"001 テスト"), Text({u"b"})}}},
      {"a raw code page 932 subject stays",
       Crlf({"Subject: \x83\x65\x83\x58\x83\x67", "", "b", "."}),
       {{Memo(u"001 テスト"), Text({u"b"})}}},
      {"a raw UTF-8 attachment name",
       Crlf({"Subject: a", "Content-Type: multipart/mixed; boundary=b", "", "--b",
             "Content-Type: text/plain", "", "see", "--b", "Content-Type: application/pdf",
             "Content-Disposition: attachment; filename=\"" + Utf8(u"報告.pdf") + "\"", "", "pdf",
             "--b--", "."}),
       {{Memo(u"001 a"), Text({u"see", u"[添付] 報告.pdf (application/pdf, 3 バイト)"})}}},
      {"an unlabelled body in UTF-8",
       Crlf({"Subject: u", "", Utf8(u"こんにちは"), "."}),
       {{Memo(u"001 u"), Text({u"こんにちは"})}}},
      {"a body labelled us-ascii in EUC-JP",
       Crlf({"Subject: e", "Content-Type: text/plain; charset=us-ascii", "", kEuc, "."}),
       {{Memo(u"001 e"), Text({u"テスト"})}}},
      // Code page 932 has no "ö": it becomes "?", which a title drops as a
      // character no file name holds.
      {"a raw Latin subject",
       Crlf({"Subject: Fr\xF6sche und l\xE4nger", "", "b", "."}),
       {{Memo(u"001 Frsche und lnger"), Text({u"b"})}}},
      {"a raw Latin attachment name",
       Crlf({"Subject: a", "Content-Type: multipart/mixed; boundary=b", "", "--b",
             "Content-Type: text/plain", "", "see", "--b", "Content-Type: application/pdf",
             "Content-Disposition: attachment; filename=\"R\xE9sum\xE9.pdf\"", "", "pdf", "--b--",
             "."}),
       {{Memo(u"001 a"), Text({u"see", u"[添付] R?sum?.pdf (application/pdf, 3 バイト)"})}}},
      {"an unlabelled Latin body, JIS on a later line",
       Crlf({"Subject: l", "", "I don\x92t know", "\x93yes\x94 " + kJis, "."}),
       {{Memo(u"001 l"), Text({u"I don’t know", u"“yes” テスト"})}}},
      {"a Latin body labelled us-ascii",
       Crlf({"Subject: l", "Content-Type: text/plain; charset=us-ascii", "", "S\xE3o Paulo", "."}),
       {{Memo(u"001 l"), Text({u"S?o Paulo"})}}},
  });
}

// MakeMemoTitle by itself lets a TAB through, as its own table shows, so the change to a space has
// to come before the title is built. The decoded NUL and DEL show that it also has to come after
// encoded words are decoded.
TEST_F(MailReading, ControlCharactersInTheSubjectAreSpaces) {
  Check({
      {"a TAB from folding before an encoded word",
       Crlf({"Subject: [ml:00123]", "\t" + kWord, "", "b", "."}),
       {{Memo(u"001 [ml00123] テスト"), Text({u"b"})}}},
      {"a NUL and a DEL decoded from an encoded word",
       Crlf({"Subject: =?UTF-8?Q?a=00b=7Fc?=", "", "b", "."}),
       {{Memo(u"001 a b c"), Text({u"b"})}}},
  });
}

TEST_F(MailReading, ControlCharactersInTheBodyAreSpaces) {
  // The literals are split after each \x escape because an escape takes every hex digit that
  // follows: "\x1Ab" would be one escape, not the control and a "b". In the quoted-printable case
  // the NUL and U+0085 become spaces, while the ESC comes out as "?".
  Check({
      // A line of DOS's end-of-file mark alone is then a blank line.
      {"C0 and DEL in a stored body; TAB and FF stay",
       Crlf({"Subject: c", "",
             "a\x1A"
             "b\x01"
             "c\x7F"
             "d\te\x0C"
             "f",
             "\x1A", "."}),
       {{Memo(u"001 c"), Text({u"a b c d\te\x0C"
                               u"f",
                               u""})}}},
      {"C0 and C1 decoded from quoted-printable UTF-8",
       Crlf({"Subject: c", "Content-Type: text/plain; charset=utf-8",
             "Content-Transfer-Encoding: quoted-printable", "", "a=00b=C2=85c=1Bd", "."}),
       {{Memo(u"001 c"), Text({u"a b c?d"})}}},
      {"the C1 control of code page 932 text",
       Crlf({"Subject: c", "Content-Type: text/plain; charset=shift_jis", "",
             "a\x80"
             "b\x83\x65",
             "."}),
       {{Memo(u"001 c"), Text({u"a bテ"})}}},
      {"a control character in html text",
       Crlf({"Subject: c", "Content-Type: text/html", "",
             "<p>a\x01"
             "b\x1A"
             "c</p>",
             "."}),
       {{Memo(u"001 c"), Text({u"a b c"})}}},
  });
}

// The title shows the time as the sender wrote it, not moved to another zone: +000, -600, H0500
// and +0900 all give 1403. A zone or seconds that cannot be read therefore must not cost the date
// or the time.
TEST_F(MailReading, Dates) {
  const auto dated = [](const std::string& date) {
    return Crlf({"Date: " + date, "Subject: d", "", "b", "."});
  };
  // One expected result serves every case, so a case that reads its date differently stands out by
  // its label.
  const Memos memo = {{Memo(u"001 08.18 1403 d"), Text({u"b"})}};
  Check({
      {"a zone of three digits", dated("Fri, 18 Aug 2000 14:03:00 +000"), memo, true},
      {"a negative zone of three digits", dated("Fri, 18 Aug 2000 14:03:00 -600"), memo, true},
      {"a zone with a letter", dated("Fri, 18 Aug 2000 14:03:00 H0500"), memo, true},
      {"an unknown zone name", dated("Fri, 18 Aug 2000 14:03:00 JAPANST"), memo, true},
      {"a full weekday name", dated("Friday, 18 Aug 2000 14:03:00 +0900"), memo, true},
      {"dots between the parts of the time", dated("Fri, 18 Aug 2000 14.03.00 +0900"), memo, true},
      {"seconds that do not read", dated("Fri, 18 Aug 2000 14:03:x +0900"), memo, true},
  });
}

// Padding need not match the data: VA= is one sign short and still gives its T, and KEI== has one
// more than it needs. Encoded words with only a space between them join without it, hence
// TESTテストト. Under an unknown label, g2WDWINn gives 83 65 83 58 83 67, which the guess reads as
// code page 932 テスト.
TEST_F(MailReading, EncodedWordsThatReadersAccept) {
  Check({
      {"base64 with one padding too many, as bounces write it",
       Crlf({"Subject: =?iso-2022-jp?b?GyRCJUYlOSVIGyhCCg=?=", "", "b", "."}),
       {{Memo(u"001 テスト"), Text({u"b"})}}},
      {"base64 with one padding of two",
       Crlf({"Subject: =?us-ascii?B?VEVTVA=?= =?ISO-2022-JP?B?GyRCJUYlOSVIJUgbKEI==?=", "", "b",
             "."}),
       {{Memo(u"001 TESTテストト"), Text({u"b"})}}},
      {"an unknown charset label: the bytes read by the guess",
       Crlf({"Subject: =?NONE?B?g2WDWINn?= =?x-unknown?Q?TEST?=", "", "b", "."}),
       {{Memo(u"001 テストTEST"), Text({u"b"})}}},
      {"an unknown charset label in an attachment name",
       Crlf({"Subject: a", "Content-Type: multipart/mixed; boundary=b", "", "--b",
             "Content-Type: text/plain", "", "see", "--b",
             "Content-Type: application/pdf; name=\"=?unknown-8bit?B?g2WDWINn?=.pdf\"", "", "pdf",
             "--b--", "."}),
       {{Memo(u"001 a"), Text({u"see", u"[添付] テスト.pdf (application/pdf, 3 バイト)"})}}},
  });
}

// The label is put to the test by the first line that is not plain ASCII: 8-bit bytes there call
// for a guess, an escape there confirms ISO-2022-JP for the rest of the body. "Hello" settles
// nothing, so the lines after it can still be read as UTF-8.
TEST_F(MailReading, EightBitTextLabelledIso2022Jp) {
  const auto labelled = [](std::initializer_list<std::string> body) {
    std::vector<std::string> lines = {"Subject: j", "Content-Type: text/plain; charset=ISO-2022-JP",
                                      ""};
    // The body lines go between the empty line that ends the header and the terminator line, so a
    // case gives its body alone.
    lines.insert(lines.end(), body);
    lines.push_back(".");
    std::string mailbox;
    for (const std::string& line : lines) mailbox += line + "\r\n";
    return mailbox;
  };
  // In the last case the UTF-8 bytes are expected unchanged, since they are read as code page 932
  // and written as code page 932; that is why the expectation adds them raw instead of through
  // Text.
  Check({
      {"valid UTF-8 is read as UTF-8, from its first 8-bit line on",
       labelled({"Hello", Utf8(u"こんにちは"), Utf8(u"二行目")}),
       {{Memo(u"001 j"), Text({u"Hello", u"こんにちは", u"二行目"})}}},
      {"code page 932 stays code page 932",
       labelled({"\x83\x65\x83\x58\x83\x67"}),
       {{Memo(u"001 j"), Text({u"テスト"})}}},
      // The 8-bit bytes then read as code page 932, whatever they are.
      {"an escape before the 8-bit bytes keeps ISO-2022-JP",
       labelled({kJis, Utf8(u"こんにちは")}),
       {{Memo(u"001 j"), Text({u"テスト"}) + Utf8(u"こんにちは") + "\r\n"}}},
  });
}

TEST_F(MailReading, SmallerShapes) {
  // Text before a multipart's first delimiter is normally left out, as "preamble" is in the RFC
  // 2231 case below. Here no delimiter comes, and about 2 MB of text, from the first line to the
  // last, must still reach the memo.
  std::string neverBoundary =
      Crlf({"Subject: n", "Content-Type: multipart/mixed; boundary=never", ""});
  // The expected memo is the same lines without the header and the terminator line.
  std::string neverBoundaryText;
  for (int i = 0; i < 40000; ++i) {
    const std::string line =
        "line " + std::to_string(i) + " of a multipart whose boundary never comes";
    neverBoundary += line + "\r\n";
    neverBoundaryText += line + "\r\n";
  }
  neverBoundary += ".\r\n";
  // Some results worked out: the boundary pieces part%2D and "one" join to part-one; the fold
  // inside the encoded word is dropped, so its two halves decode as one run to テストメール; &amp and
  // &copy work without their semicolons, © and é become "?" because code page 932 lacks them, and
  // the unknown &nosuch; stays as written. Text after a delimiter on its line is ignored, and so
  // are the lines after the closing one.
  Check({
      {"an encoded word broken by a fold",
       Crlf({"Subject: =?ISO-2022-JP?B?GyRCJUYlOSVI", " JWEhPCVrGyhC?=", "", "b", "."}),
       {{Memo(u"001 テストメール"), Text({u"b"})}}},
      {"an alternative prefers text/plain to the html of a multipart/related before it",
       Crlf({"Subject: alt",
             "Content-Type: multipart/alternative; boundary=a1",
             "",
             "--a1",
             "Content-Type: multipart/related; boundary=r1",
             "",
             "--r1",
             "Content-Type: text/html",
             "",
             "<p>html</p>",
             "--r1",
             "Content-Type: image/png",
             "Content-Transfer-Encoding: base64",
             "",
             "AAAA",
             "--r1--",
             "--a1",
             "Content-Type: text/plain",
             "",
             "plain",
             "--a1--",
             "."}),
       {{Memo(u"001 alt"), Text({u"plain"})}}},
      {"an alternative of a multipart/related alone shows it",
       Crlf({"Subject: alt", "Content-Type: multipart/alternative; boundary=a1", "", "--a1",
             "Content-Type: multipart/related; boundary=r1", "", "--r1", "Content-Type: text/html",
             "", "<p>html</p>", "--r1", "Content-Type: image/png",
             "Content-Transfer-Encoding: base64", "", "AAAA", "--r1--", "--a1--", "."}),
       {{Memo(u"001 alt"), Text({u"html", u"[添付] 名前なし (image/png, 3 バイト)"})}}},
      {"a boundary in the forms of RFC 2231",
       Crlf({"Subject: r", "Content-Type: multipart/mixed;",
             " boundary*0*=us-ascii'en'part%2D; boundary*1=\"one\"", "", "preamble", "--part-one",
             "Content-Type: text/plain", "", "inside", "--part-one--", "."}),
       {{Memo(u"001 r"), Text({u"inside"})}}},
      {"a delimiter line with text after the boundary",
       Crlf({"Subject: t", "Content-Type: multipart/mixed; boundary=b1", "", "--b1 first part", "",
             "one", "--b1  and the second", "", "two", "--b1-- the end", "epilogue", "."}),
       {{Memo(u"001 t"), Text({u"one", u"", u"two"})}}},
      {"named character references of html",
       Crlf({"Subject: h", "Content-Type: text/html; charset=us-ascii", "",
             "<p>&times;&deg;&sect;&hellip;&alpha;&Sigma; &eacute; &amp &copy2000 &nosuch;</p>",
             "."}),
       {{Memo(u"001 h"), Text({u"×°§…αΣ ? & ?2000 &nosuch;"})}}},
      {"iso-8859-1 read as windows-1252",
       Crlf({"Subject: w", "Content-Type: text/plain; charset=iso-8859-1", "",
             "\x93quoted\x94 \x85", "."}),
       {{Memo(u"001 w"), Text({u"“quoted” …"})}}},
      // Base64 lines that cut characters: UTF-16 is converted before its
      // lines are split.
      {"UTF-16 with a little-endian byte order mark",
       Crlf({"Subject: u", "Content-Type: text/plain; charset=utf-16",
             "Content-Transfer-Encoding: base64", "", "//7GMLkwyDAsZ4dlATAATkyI7nYNAA",
             "oAjE5MiO52IAA92ADeDQAKAA==", "."}),
       {{Memo(u"001 u"), Text({u"テスト本文、一行目", u"二行目 ?"})}}},
      {"UTF-16BE, its last line without a line end",
       Crlf({"Subject: u", "Content-Type: text/plain; charset=UTF-16BE",
             "Content-Transfer-Encoding: base64", "", "/yL/JTBuZyxlhwANAAoAbABpAG4AZQ",
             "AgAHQAdwBv", "."}),
       {{Memo(u"001 u"), Text({u"ＢＥの本文", u"line two"})}}},
      {"html in UTF-16",
       Crlf({"Subject: u", "Content-Type: text/html; charset=utf-16",
             "Content-Transfer-Encoding: base64", "", "PABwAD4AaIgmAGEAbQBwADsAz4g8AC",
             "8AcAA+AA0ACgA8AHAAPgCMTjwALwBw", "AD4A", "."}),
       {{Memo(u"001 u"), Text({u"表&裏", u"二"})}}},
      {"a multipart whose boundary never comes shows its whole body",
       neverBoundary,
       {{Memo(u"001 n"), neverBoundaryText}}},
  });
}

// A mailbox of text segments, each repeated, made as it is read; memos only
// count their bytes and note their names.
class SegmentFileSystem final : public FileSystem {
 public:
  // The repeat count must be at least 1: Read counts a copy before it compares, so a count of 0
  // would not be met and the segment would go on practically without end.
  struct Segment {
    std::string text;
    uint64_t repeat = 1;
  };

  // Keeps the text once however often it repeats, so a mailbox of many megabytes costs little
  // memory; segments are read in the order they were added.
  void Add(std::string text, uint64_t repeat = 1) {
    segments_.push_back({std::move(text), repeat});
  }

  // Names are kept in the order the memos were created and add up over conversions, so each run
  // that checks them needs a file system of its own.
  std::vector<std::u16string> names;
  uint64_t written = 0;

  // The path is ignored: any file opened is the mailbox, read from its first segment.
  std::unique_ptr<ByteReader> OpenForReading(const std::u16string&) override {
    return std::make_unique<Reader>(segments_);
  }
  bool CreateFolder(const std::u16string&) override { return true; }
  int32_t DeleteTxtFiles(const std::u16string&) override { return 0; }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    // Keeps what follows the last backslash. For a path without one, find_last_of returns npos,
    // and npos + 1 wraps to 0, which keeps the whole path.
    names.push_back(path.substr(path.find_last_of(u'\\') + 1));
    return std::make_unique<Writer>(written);
  }

 private:
  struct Reader final : ByteReader {
    explicit Reader(const std::vector<Segment>& from) : segments(from) {}
    // Fills the buffer across copies and segments, so a short count comes only at the end of the
    // mailbox, and 0 after it. With "ab" repeated twice and a size of 3, the first call gives
    // "aba", the second "b", the third nothing.
    std::optional<size_t> Read(char* buffer, size_t size) override {
      size_t n = 0;
      while (n < size && segment < segments.size()) {
        const Segment& at = segments[segment];
        const size_t take = std::min(size - n, at.text.size() - offset);
        std::copy_n(at.text.data() + offset, take, buffer + n);
        n += take;
        offset += take;
        if (offset == at.text.size()) {
          offset = 0;
          // The offset starts again for each copy, and the count of copies starts again for each
          // segment; leaving either as it was would skip text of the next one.
          if (++repeated == at.repeat) {
            repeated = 0;
            ++segment;
          }
        }
      }
      return n;
    }
    // A reference, so the file system must outlive its readers. A copy would be made inside the
    // scope that the memory tests watch and would count against their limit.
    const std::vector<Segment>& segments;
    size_t segment = 0;
    uint64_t repeated = 0;
    size_t offset = 0;
  };
  struct Writer final : ByteWriter {
    explicit Writer(uint64_t& total) : written(total) {}
    // Drops the bytes and adds up their number, so the memo's own text takes no memory during a
    // measured conversion.
    bool Write(std::string_view bytes) override {
      written += bytes.size();
      return true;
    }
    bool Close() override { return true; }
    uint64_t& written;
  };
  std::vector<Segment> segments_;
};

// Every buffer that decoding keeps at its own limit at once: the fields of
// the message header and of a part header, the boundaries of multiparts
// nested as deep as they are read, the list of attachments, held html and a
// preamble whose boundary never comes. The conversion stays under 32 MiB.
TEST(MailReadingMemory, EveryLimitAtOnce) {
  constexpr size_t kLimit = 32 * 1024 * 1024;
  constexpr uint64_t kFolds = 20;  // continuation lines of a field, 60 KiB each
  // The leading space makes the line a continuation of the field before it.
  const std::string fold = " " + std::string(60 * 1024, 'f') + "\r\n";
  const auto boundary = [](int level) {
    // The level stands before the filling and is followed by a letter, so B1b... and B12b...
    // differ early and neither is the beginning of the other.
    return "B" + std::to_string(level) + std::string(60 * 1024, 'b');
  };
  SegmentFileSystem mailbox;
  // One field comes to 20 times 60 KiB, about 1.2 MiB; kept whole, the five of the message header
  // would take nearly 6 MiB.
  const auto field = [&](const std::string& line) {
    mailbox.Add(line + "\r\n");
    mailbox.Add(fold, kFolds);
  };
  field("Subject: s");
  field("Date: 1 Jan 2001 00:00 +0900");
  field("Content-Transfer-Encoding: 7bit");
  field("Content-Disposition: inline");
  field("Content-Type: multipart/mixed; boundary=\"" + boundary(0) + "\"");
  mailbox.Add("\r\n");
  // The message header opens level 0 and the loop levels 1 to 252, which makes 253 open multiparts
  // with boundaries of 60 KiB each, close to 15 MiB in all.
  constexpr int kDepth = 253;
  for (int level = 1; level < kDepth; ++level) {
    // A nested multipart starts as a part of the one around it, so the delimiter carries the
    // boundary of the level before.
    mailbox.Add("--" + boundary(level - 1) + "\r\n");
    mailbox.Add("Content-Type: multipart/mixed; boundary=\"" + boundary(level) + "\"\r\n\r\n");
  }
  const std::string innermost = "--" + boundary(kDepth - 1) + "\r\n";
  const std::string name(2000, 'n');
  // The delimiter is part of the repeated text, so this makes 2000 separate attachments in the
  // deepest multipart. Their names alone come to 4 MB if each is kept in full.
  mailbox.Add(innermost + "Content-Type: application/octet-stream; name=\"" + name +
                  "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\nx\r\n",
              2000);
  // One more part of the same multipart, whose own header is filled while the message header, the
  // boundaries and the attachment list are still in use.
  mailbox.Add(innermost);
  field("Content-Transfer-Encoding: 7bit");
  field("Content-Disposition: inline");
  field("Content-Type: multipart/alternative; boundary=\"A\"");
  mailbox.Add("\r\n--A\r\n");
  // Html inside an alternative cannot be settled at once, since a text/plain part that comes later
  // would be preferred, as SmallerShapes shows; the 30000 lines that follow, over 3 MB, test how
  // much of it is held.
  mailbox.Add("Content-Type: multipart/related; boundary=R\r\n\r\n--R\r\n");
  mailbox.Add("Content-Type: text/html\r\n\r\n");
  mailbox.Add("<p>" + std::string(100, 'h') + "</p>\r\n", 30000);
  // Opens a multipart whose delimiter --N does not follow, so another 3 MB of lines remain a
  // possible preamble.
  mailbox.Add("--R\r\nContent-Type: multipart/mixed; boundary=N\r\n\r\n");
  mailbox.Add(std::string(100, 'p') + "\r\n", 30000);
  // The message ends with every multipart still open, so the end of the message has to settle what
  // was held.
  mailbox.Add(".\r\n");

  CurrentSettings settings = testing::WithOptions(0);
  settings.options.decode = -1;
  const ConversionContext context{settings, SystemCodePage(), mailbox};
  SlotReport report;
  size_t peak = 0;
  {
    // The mailbox, settings and context are built before the watch starts, so the watched scope
    // holds the conversion alone.
    const testing::AllocationWatch watch;
    report = ConvertMailbox(context, 1);
    // The peak is read while the watch is still alive and checked after the scope, where the
    // checks' own allocations do not matter.
    peak = testing::AllocationWatch::Peak();
  }
  EXPECT_LT(peak, kLimit);
  EXPECT_EQ(report.memosWritten, 1);
  // "001 s " takes 6 bytes and leaves 34 of 40 for the folded text. A single name also shows that
  // the 2000 attachments make no files of their own.
  EXPECT_EQ(mailbox.names, std::vector<std::u16string>{Memo(u"001 s " + std::u16string(34, u'f'))});
}

// Stray header lines are held while the budget has room for them: 1 MiB
// under a stray line is passed over, 9 MiB ends the header at the stray line.
// Either way the conversion stays under 32 MiB.
TEST(MailReadingMemory, StrayHeaderLinesAreHeldWithinTheBudget) {
  constexpr size_t kLimit = 32 * 1024 * 1024;
  const std::string fold = " " + std::string(60 * 1024, 'f') + "\r\n";
  // 17 folds of 60 KiB are 1020 KiB and 150 are about 8.8 MiB. The later of two Subject fields
  // gives the title, so "late" shows that the header went on past the stray line, and "early" that
  // the second Subject line fell into the body.
  for (const auto& [folds, subject] : {std::pair<uint64_t, std::u16string>{17, u"late"},
                                       std::pair<uint64_t, std::u16string>{150, u"early"}}) {
    // Made anew for each pass, since the names of the first would otherwise be compared again in
    // the second.
    SegmentFileSystem mailbox;
    mailbox.Add("Subject: early\r\n__\r\n");
    mailbox.Add(fold, folds);
    mailbox.Add("Subject: late\r\n\r\nbody\r\n.\r\n");
    CurrentSettings settings = testing::WithOptions(0);
    settings.options.decode = -1;
    const ConversionContext context{settings, SystemCodePage(), mailbox};
    size_t peak = 0;
    {
      const testing::AllocationWatch watch;
      EXPECT_EQ(ConvertMailbox(context, 1).memosWritten, 1);
      peak = testing::AllocationWatch::Peak();
    }
    EXPECT_LT(peak, kLimit) << folds;
    EXPECT_EQ(mailbox.names, std::vector<std::u16string>{Memo(u"001 " + subject)}) << folds;
  }
}

// The budget is each message's afresh: message after message with fields at
// their bound keeps its whole subject.
TEST(MailReadingMemory, EachMessageHasTheWholeBudget) {
  const std::string fold = " " + std::string(60 * 1024, 'f') + "\r\n";
  SegmentFileSystem mailbox;
  // Two fields of 1.2 MiB in each of 12 messages come to about 28 MiB, far more than the 9 MiB
  // that overruns the budget in the test above. If one message's use were still charged to the
  // next, the later subjects would lose their 34 letters.
  constexpr int kMessages = 12;
  for (int i = 0; i < kMessages; ++i) {
    mailbox.Add("Subject: s\r\n");
    mailbox.Add(fold, 20);
    mailbox.Add("Content-Type: text/plain\r\n");
    mailbox.Add(fold, 20);
    mailbox.Add("\r\nbody\r\n.\r\n");
  }
  CurrentSettings settings = testing::WithOptions(0);
  settings.options.decode = -1;
  const ConversionContext context{settings, SystemCodePage(), mailbox};
  EXPECT_EQ(ConvertMailbox(context, 1).memosWritten, kMessages);
  std::vector<std::u16string> names;
  for (int i = 1; i <= kMessages; ++i) {
    // Pads the number to three digits, as titles do; this form holds up to 99 messages.
    const std::string number = (i < 10 ? "00" : "0") + std::to_string(i);
    names.push_back(
        Memo(std::u16string(number.begin(), number.end()) + u" s " + std::u16string(34, u'f')));
  }
  // Compared in order, so a message that is skipped, split in two or cut short shows at its place.
  EXPECT_EQ(mailbox.names, names);
}

}  // namespace
}  // namespace boxferry
