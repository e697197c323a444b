// Mailboxes read as MIME mail, message by message and line by line, as the
// conversion reads them: the title fields, the transfer encodings, the choice of text
// parts, html, attachment lines, broken mail, and memory that stays flat for
// parts of many megabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_watch.h"
#include "byte_readers.h"
#include "mail/header_fields.h"
#include "mail/line_reader.h"
#include "mail/mailbox_reader.h"
#include "mail/mime_message.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

using Lines = std::vector<std::string>;
using TextLines = std::vector<std::u16string>;

// Expected text is written in Unicode and turned into the system code page here, so that it
// compares byte for byte with what the reader hands on. Cases that feed Shift_JIS bytes, such as
// "\x82\xA0" for あ, hold only where SystemCodePage() is code page 932.
std::string Cp932(std::u16string_view text) { return SystemCodePage().FromUnicode(text); }

Lines Cp932(const TextLines& lines) {
  Lines bytes;
  for (const std::u16string& line : lines) bytes.push_back(Cp932(line));
  return bytes;
}

// Lines as they stand in a mailbox, each ended by CR LF.
std::string Mailbox(const Lines& lines) {
  std::string text;
  // An empty string becomes a bare CR LF, which is how the cases write the blank line that ends a
  // header.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The text lines of a message, as the memo gets them.
class LineCollector final : public Stage {
 public:
  // A line may come in several pieces; they gather in line until one arrives with lineEnds set.
  // Text whose end is never reported stays in line and is missing from lines, so a body comparison
  // fails on it.
  void Take(std::string_view bytes, bool lineEnds) override {
    line.append(bytes);
    if (!lineEnds) return;
    lines.push_back(std::move(line));
    // A string that was moved from has unspecified content, so it must be emptied before the next
    // piece is appended.
    line.clear();
  }
  void Finish() override {}
  std::string line;
  Lines lines;
};

// What one message gave. The two title lines are kept as handed over, with "Subject: " or "Date: "
// in front, and are empty when the mail has no such field.
struct Memo {
  std::string subject;
  std::string date;
  Lines body;
};

// Gathers the memos of a mailbox. The reader is given this object for its events and the member
// text as the stage for body lines, so the lines collected between BodyBegins and MessageEnds
// belong to the newest memo.
class MemoCollector final : public MailboxEvents {
 public:
  // The views are copied into strings because the memo outlives the call. The body stays empty
  // until MessageEnds fills it.
  void BodyBegins(std::string_view subjectLine, std::string_view dateLine) override {
    memos.push_back({std::string(subjectLine), std::string(dateLine), {}});
  }
  void MessageEnds() override {
    // Needs an earlier BodyBegins: back() on an empty vector is undefined.
    memos.back().body = std::move(text.lines);
    // Without this the next message could start with lines left over from this one.
    text.lines.clear();
  }
  LineCollector text;
  std::vector<Memo> memos;
};

// The mailbox read as MIME mail, as the conversion reads it.
std::vector<Memo> ConvertMailbox(std::string_view mailbox) {
  // Declared before the reader, which works on references to it and to its text member, and so
  // destroyed after it.
  MemoCollector collector;
  MailboxReader reader(MailboxReader::Reading::kMime, SystemCodePage(), collector, collector.text);
  testing::StringReader bytes{std::string(mailbox)};
  LineReader lines(bytes);
  LinePiece piece;
  while (lines.NextPiece(piece)) reader.Take(piece);
  // Messages built by BodyOf have no closing "." line. The end of the mailbox has to end them, and
  // their bodies reach the memo only through the MessageEnds this brings.
  reader.Finish();
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // vector would be copied.
  return std::move(collector.memos);
}

// Runs one message through the whole reader. If the mailbox yields no memo or several, the marker
// line comes back instead, so the comparison in the caller fails with a readable text rather than
// reading past the vector.
Lines BodyOf(const Lines& message) {
  const std::vector<Memo> memos = ConvertMailbox(Mailbox(message));
  return memos.size() == 1 ? memos[0].body : Lines{"(not one memo)"};
}

// ---------------------------------------------------------------- header

TEST(MimeMessage, TitleFieldsAreUnfoldedAndDecoded) {
  // The header is given without its closing blank line, which the loop adds. An empty subject or
  // date means that no such line may be produced, while a field present but empty still gives its
  // bare name, "Subject:". A Date that parses is written in one uniform shape: weekday and comment
  // go, and missing seconds become 00. One that does not parse is kept as it stood.
  struct Case {
    const char* name;
    Lines header;
    std::u16string subject;
    std::u16string date;
  };
  const Case cases[] = {
      {"subject folded over three lines",
       {"Subject: Re: the plan", " for", "\tMonday"},
       u"Subject: Re: the plan for Monday",
       u""},
      {"encoded words folded over three lines",
       {"Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", " =?iso-2022-jp?b?GyRCJUYlOSVIGyhC?=",
        "\tof mail"},
       u"Subject: 日本語テスト of mail",
       u""},
      {"a later Subject replaces an earlier; names in any letter case; other fields go",
       {"Subject: first", "subject: lower case", "Subject: second", " continued", "X-Note: a",
        " Subject: in a continuation", "DATE : 1 Jan 2000 00:00 +0000"},
       u"Subject: second continued",
       u"Date: 1 Jan 2000 00:00:00 +0000"},
      {"continuation with no field before it; a Date that does not parse",
       {" stray", "Date: some day", "Subject:"},
       u"Subject:",
       u"Date: some day"},
      {"Date with weekday and comment",
       {"Date: Fri, 18 Aug 2000 05:47:32 +0900 (JST)"},
       u"",
       u"Date: 18 Aug 2000 05:47:32 +0900"},
      {"Date without weekday or seconds, folded",
       {"Date: 8 aug 2000", " 5:47 +0900"},
       u"",
       u"Date: 8 Aug 2000 05:47:00 +0900"},
  };
  for (const Case& c : cases) {
    Lines message = c.header;
    // The blank line ends the header. The single body line then shows that no header line leaked
    // into the text and that the text was not taken for a continuation.
    message.insert(message.end(), {"", "body"});
    const std::vector<Memo> memos = ConvertMailbox(Mailbox(message));
    // An ASSERT, since memos[0] below must exist.
    ASSERT_EQ(memos.size(), 1u) << c.name;
    EXPECT_EQ(memos[0].subject, Cp932(c.subject)) << c.name;
    EXPECT_EQ(memos[0].date, Cp932(c.date)) << c.name;
    EXPECT_EQ(memos[0].body, Lines{"body"}) << c.name;
  }
  // A subject of 100 KB in encoded words folded over lines comes out whole.
  Lines message = {"Subject:"};
  // The expected subject, built beside the encoded one. Each of the 34 lines carries 1000 groups
  // of "QUJD", each the three bytes "ABC", so the text is 34 * 3000 = 102000 bytes long.
  std::string text;
  for (int line = 0; line < 34; ++line) {
    std::string payload;
    for (int i = 0; i < 1000; ++i) payload += "QUJD";
    // The leading space makes the line a continuation. White space between two neighbouring
    // encoded words is not part of the text, so the decoded pieces must join with nothing between
    // them.
    message.push_back(" =?US-ASCII?B?" + payload + "?=");
    for (int i = 0; i < 1000; ++i) text += "ABC";
  }
  message.insert(message.end(), {"", "body"});
  const std::vector<Memo> memos = ConvertMailbox(Mailbox(message));
  ASSERT_EQ(memos.size(), 1u);
  EXPECT_EQ(memos[0].subject, "Subject: " + text);
}

// ---------------------------------------------------------------- one part

struct BodyCase {
  const char* name;
  Lines message;
  TextLines body;
};

// Uses EXPECT rather than ASSERT so that one failing case does not hide those after it; the name
// tells them apart.
void ExpectBodies(const std::vector<BodyCase>& cases) {
  for (const BodyCase& c : cases) EXPECT_EQ(BodyOf(c.message), Cp932(c.body)) << c.name;
}

TEST(MimeMessage, DecodesTransferEncodingsAndCharsets) {
  // Line ends in decoded bytes count like those of the mailbox. In the first case the first line
  // stops after 15 characters, three groups and three sextets, and the "h" of the next line
  // completes "44Gh", ち. Further on "DQrk" decodes to CR, LF and the first byte of 世, so a line
  // ends inside a group. In the lone LF and CR case "YQpi" is a, LF, b and "DWM=" is CR, c, once
  // the space and the asterisk are skipped.
  ExpectBodies({
      {"base64 UTF-8 split inside groups",
       {"Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: base64", "",
        "44GT44KT44Gr44G", "h44GvDQrkuJbnlYwNCg=="},
       {u"こんにちは", u"世界"}},
      {"base64: CR at the end of one line's bytes, its LF at the start of the next",
       {"Content-Transfer-Encoding: base64", "", "YWIN", "CmNk"},
       {u"ab", u"cd"}},
      {"base64: lone LF and CR end lines, bytes outside the alphabet skipped",
       {"Content-Type: text/plain", "Content-Transfer-Encoding: BASE64", "", "YQ pi*DW", "M="},
       {u"a", u"b", u"c"}},
      {"quoted-printable: soft breaks, escapes in either case, malformed =, padding",
       {"Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: Quoted-Printable",
        "", "one =", "two=3D=3d three", "bad =ZZ and =4", "padded   ", "soft= \t", "joined",
        "a=0D=0Ab"},
       {u"one two== three", u"bad =ZZ and =4", u"padded", u"softjoined", u"a", u"b"}},
      {"identity: a lone LF in a stored line ends a line", {"", "a\nb", "c"}, {u"a", u"b", u"c"}},
      {"identity: Shift_JIS kept, dot-stuffed lines lose one dot",
       {"Content-Transfer-Encoding: 8bit", "", "\x82\xA0", "..", "..x", ".y", "..."},
       {u"あ", u".", u".x", u".y", u".."}},
      {"ISO-2022-JP: the shift state carries from line to line",
       {"Content-Type: text/plain; charset=\"ISO-2022-JP\"", "", "\x1B$B$\"", "$$\x1B(B ok"},
       {u"あ", u"い ok"}},
      {"no Content-Type: text/plain, unlabelled, JIS escapes decoded",
       {"Subject: x", "", "\x1B$B$\"\x1B(B \x82\xA0"},
       {u"あ あ"}},
  });
}

TEST(MimeMessage, HtmlBecomesText) {
  // Puts a Content-Type and the blank line in front of the html. The body is taken by value
  // because it is changed and returned.
  const auto html = [](Lines body, const char* contentType = "text/html; charset=us-ascii") {
    body.insert(body.begin(), {std::string("Content-Type: ") + contentType, ""});
    return body;
  };
  // A line end in the source is white space: "bold" and "paragraph" on two lines join with one
  // space. Neighbouring block tags such as "</p><div>" end the line once, but each br counts, so
  // "b<br/><br>c" leaves an empty line between b and c. Inside pre, source line ends and runs of
  // spaces stand as they are.
  ExpectBodies({
      {"tags removed, line-breaking tags end lines",
       html({"<html><body><p>First <b>bold</b>", "paragraph</p><div>a<br>b<br/><br>c</div>",
             "<ul><li>one</li><li>two</li></ul><h1>Title</h1>after</body></html>"}),
       {u"First bold paragraph", u"a", u"b", u"", u"c", u"one", u"two", u"Title", u"after"}},
      {"head, title, style, script and comments dropped",
       html({"<head><title>Hidden</title>", "<style>p { color: red }</style></head>",
             "<body>shown<script>if (a<b) x = \"</p>\";", "</SCRIPT > text <!-- a <b>",
             "comment --> end</body>"}),
       {u"shown text end"}},
      {"white space runs, entities, and what is no entity or tag",
       html({"  many   spaces",
             "\tand lines &amp; &lt;tag&gt; &quot;q&quot; &apos;a&apos; "
             "x&nbsp;&nbsp;y",
             "&#12354;&#x3042;&#X3044; &unknown; &amp no semicolon; a < b"}),
       {u"many spaces and lines & <tag> \"q\" 'a' x  y ああい &unknown; & no semicolon; a < "
        u"b"}},
      {"a tag across lines, with > inside quotes",
       html({"before<a href=\"x>y\"", " title='t'>link</a>after"}),
       {u"beforelinkafter"}},
      {"pre keeps white space and line breaks",
       html({"<pre>  two  spaces", "", "\tnext</pre>after"}),
       {u"  two  spaces", u"", u"\tnext", u"after"}},
      {"table cells apart, rows on lines",
       html({"<table><tr><td>a</td><td>b</td></tr>", "<tr><th>c</th><td>d</td></tr></table>"}),
       {u"a b", u"c d"}},
      {"ISO-2022-JP html",
       html({"<p>\x1B$BK\\J8\x1B(B</p>"}, "text/html; charset=iso-2022-jp"),
       {u"本文"}},
  });
}

// ---------------------------------------------------------------- multipart

TEST(MimeMessage, TakesTextPartsAndListsTheRest) {
  // The expected lines use [添付] for an attachment, 名前なし for one without a name and バイト for bytes.
  // Sizes are of decoded content, without the line end before the boundary: "a" and "bc" in
  // notes.txt give 1 + 2 + 2 = 5. The message/rfc822 part counts its own header and boundary lines
  // as content: 14 + 41 + 0 + 3 + 10 + 5 characters and five line ends of 2 make 83.
  ExpectBodies({
      {"alternative: plain taken, html skipped, preamble and epilogue dropped",
       {"Content-Type: multipart/alternative; boundary=\"b1\"", "", "preamble", "--b1",
        "Content-Type: text/plain; charset=us-ascii", "", "plain text", "--b1",
        "Content-Type: text/html", "", "<p>html text</p>", "--b1--", "epilogue"},
       {u"plain text"}},
      {"alternative: html before plain is replaced by it",
       {"Content-Type: multipart/alternative; boundary=b1", "", "--b1", "Content-Type: text/html",
        "", "<b>html</b>", "--b1", "Content-Type: text/plain", "", "plain", "--b1--"},
       {u"plain"}},
      {"alternative without plain: html taken, a later sibling skipped",
       {"Content-Type: multipart/alternative; boundary=b1", "", "--b1", "Content-Type: text/html",
        "", "<p>only html</p>", "--b1", "Content-Type: image/png",
        "Content-Transfer-Encoding: base64", "", "iVBO", "--b1--"},
       {u"only html"}},
      {"mixed holding an alternative and an attachment",
       {"Content-Type: multipart/mixed; boundary=\"outer\"",
        "",
        "--outer",
        "Content-Type: multipart/alternative; boundary=\"inner\"",
        "",
        "--inner",
        "Content-Type: text/plain",
        "",
        "body",
        "--inner",
        "Content-Type: text/html",
        "",
        "<p>body</p>",
        "--inner--",
        "--outer",
        "Content-Type: application/pdf; name=\"doc.pdf\"",
        "Content-Transfer-Encoding: base64",
        "",
        "JVBERi0=",
        "--outer--"},
       {u"body", u"[添付] doc.pdf (application/pdf, 5 バイト)"}},
      {"text parts one blank line apart, attachments after all text",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "first", "--b",
        "Content-Type: image/gif", "Content-Transfer-Encoding: base64", "", "R0lG", "--b",
        "Content-Type: text/x-log", "", "second", "--b--"},
       {u"first", u"", u"second", u"[添付] 名前なし (image/gif, 3 バイト)"}},
      {"an outer boundary closes the multipart inside",
       {"Content-Type: multipart/mixed; boundary=outer", "", "--outer",
        "Content-Type: multipart/alternative; boundary=inner", "", "--inner", "", "inner text",
        "--outer", "", "after", "--outer--"},
       {u"inner text", u"", u"after"}},
      {"boundary lines: white space after them, or text that cannot continue a boundary "
       "(RFC 2046 5.1.1); longer boundaries are text",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b \t", "", "text", "--bc",
        "--b next part", "", "next", "--b--x", "--b-- "},
       {u"text", u"--bc", u"", u"next"}},
      {"a text part with disposition attachment is listed, its size counted",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "see attached", "--b",
        "Content-Type: text/plain", "Content-Disposition: attachment; filename=\"notes.txt\"", "",
        "a", "bc", "--b--"},
       {u"see attached", u"[添付] notes.txt (text/plain, 5 バイト)"}},
      {"alternative holding only a related part: its html and image",
       {"Content-Type: multipart/alternative; boundary=a", "", "--a",
        "Content-Type: multipart/related; boundary=r", "", "--r", "Content-Type: text/html", "",
        "<p>rich</p>", "--r", "Content-Type: image/png; name=pic.png",
        "Content-Transfer-Encoding: base64", "", "iVBORw0KGgo=", "--r--", "--a--"},
       {u"rich", u"[添付] pic.png (image/png, 8 バイト)"}},
      {"alternative with plain first: the related part is skipped, image and all",
       {"Content-Type: multipart/alternative; boundary=a", "", "--a", "", "plain", "--a",
        "Content-Type: multipart/related; boundary=r", "", "--r", "Content-Type: text/html", "",
        "<p>rich</p>", "--r", "Content-Type: image/png", "", "x", "--r--", "--a--"},
       {u"plain"}},
      {"message/rfc822 is one attachment, its MIME not read",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "fwd", "--b",
        "Content-Type: message/rfc822", "", "Subject: inner",
        "Content-Type: multipart/mixed; boundary=x", "", "--x", "inner text", "--x--", "--b--"},
       {u"fwd", u"[添付] 名前なし (message/rfc822, 83 バイト)"}},
      {"digest: parts without Content-Type are messages",
       {"Content-Type: multipart/digest; boundary=d", "", "--d", "", "Subject: one", "--d--"},
       {u"[添付] 名前なし (message/rfc822, 12 バイト)"}},
  });
}

TEST(MimeMessage, AttachmentLinesNameTypeAndSize) {
  // Joins header and body with the blank line between them. An empty body leaves the message
  // ending right after its header, which must give a size of 0.
  const auto attachment = [](Lines header, Lines body) {
    header.push_back("");
    header.insert(header.end(), body.begin(), body.end());
    return header;
  };
  // The sizes follow the decoder. Identity: "abc", "" and "de" are 3 + 0 + 2 bytes and two line
  // ends, 9. Quoted-printable: "a=3Db=" is "a=b" with a soft break, "c" adds itself and CR LF, and
  // "d  " loses its padding, so 3 + 3 + 1 = 7. Base64: "QQ==QQ==" is 2 bytes, "QUJD" without the
  // junk is 3 and the cut-off "RA" is 1, together 6.
  ExpectBodies({
      {"RFC 2231 file name",
       attachment({"Content-Type: application/pdf",
                   "Content-Disposition: attachment; filename*=UTF-8''%E8%A6%8B%E7%A9%8D.pdf"},
                  {"abc"}),
       {u"[添付] 見積.pdf (application/pdf, 3 バイト)"}},
      {"RFC 2047 name in Content-Type",
       attachment(
           {"Content-Type: application/pdf;", " name=\"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\""}, {}),
       {u"[添付] 日本語 (application/pdf, 0 バイト)"}},
      {"the disposition's file name before the Content-Type name; type in lower case",
       attachment({"Content-Type: IMAGE/JPEG; name=\"b.jpg\"",
                   "Content-Disposition: inline; filename=\"a.jpg\""},
                  {}),
       {u"[添付] a.jpg (image/jpeg, 0 バイト)"}},
      {"identity: the line ends between lines count, the last does not",
       attachment({"Content-Type: application/octet-stream"}, {"abc", "", "de"}),
       {u"[添付] 名前なし (application/octet-stream, 9 バイト)"}},
      {"quoted-printable: the decoded bytes",
       attachment({"Content-Type: application/octet-stream",
                   "Content-Transfer-Encoding: quoted-printable"},
                  {"a=3Db=", "c", "d  "}),
       {u"[添付] 名前なし (application/octet-stream, 7 バイト)"}},
      {"base64: padded pieces joined, junk skipped, a truncated group",
       attachment({"Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64"},
                  {"QQ==QQ==", " QU*JD", "RA"}),
       {u"[添付] 名前なし (application/octet-stream, 6 バイト)"}},
  });
}

TEST(MimeMessage, AttachmentLinesHoldNoControlCharacters) {
  // However the name decodes its line end and tab, none reaches the memo.
  const Lines body =
      BodyOf({"Content-Type: text/plain",
              "Content-Disposition: attachment; filename*=us-ascii''a%0D%0A%09b.txt", ""});
  // One line proves that the CR LF decoded from %0D%0A did not split the attachment line. It also
  // guards the uses of body[0] below.
  ASSERT_EQ(body.size(), 1u);
  // rfind with position 0 looks only at the start of the string, so this is a prefix test. What
  // takes the place of the control characters between "a" and "b.txt" is left open.
  EXPECT_EQ(body[0].rfind(Cp932(u"[添付] a"), 0), 0u) << body[0];
  EXPECT_TRUE(body[0].ends_with("b.txt (text/plain, 0 " + Cp932(u"バイト)"))) << body[0];
  EXPECT_TRUE(std::none_of(body[0].begin(), body[0].end(), [](char c) {
    // The cast matters where char is signed: the bytes of the Japanese text from 0x80 up would be
    // negative and count as control characters.
    return static_cast<unsigned char>(c) < 0x20;
  })) << body[0];
}

// ---------------------------------------------------------------- bad input

TEST(MimeMessage, BrokenMailStillGivesWhatItHolds) {
  // The end of the mailbox, or an outer boundary, closes whatever is still open, and each open
  // part gives what it has so far. "YWJjZA" is "abc" and 8 of 12 bits, enough for "d", while the
  // single "Z" of "YWJjZ" carries 6 bits and gives nothing. Text before the first boundary is
  // dropped when that boundary comes, and is the body when it never does.
  ExpectBodies({
      {"truncated base64 text gives the bytes it holds",
       {"Content-Transfer-Encoding: base64", "", "YWJjZA"},
       {u"abcd"}},
      {"a lone sextet at the end holds no byte",
       {"Content-Transfer-Encoding: base64", "", "YWJjZ"},
       {u"abc"}},
      {"a boundary that never closes: text written, attachment listed",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "a", "--b",
        "Content-Type: image/png", "Content-Transfer-Encoding: base64", "", "QUJD"},
       {u"a", u"[添付] 名前なし (image/png, 3 バイト)"}},
      {"a part header that never ends: no body, its attachment line",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "", "a", "--b",
        "Content-Type: image/png", "Content-Transfer-Encoding: base64"},
       {u"a", u"[添付] 名前なし (image/png, 0 バイト)"}},
      {"a text part header that never ends gives nothing",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Type: text/plain"},
       {}},
      {"a boundary ends a part header",
       {"Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Type: application/zip",
        "--b", "", "text", "--b--"},
       {u"text", u"[添付] 名前なし (application/zip, 0 バイト)"}},
      {"an alternative left open writes its held html at the end",
       {"Content-Type: multipart/alternative; boundary=b", "", "--b", "Content-Type: text/html", "",
        "<p>held</p>"},
       {u"held"}},
      {"a multipart without boundary is plain text",
       {"Content-Type: multipart/mixed", "", "--x", "text"},
       {u"--x", u"text"}},
      {"a boundary that never comes: what looked like a preamble is the text",
       {"Content-Type: multipart/mixed; boundary=b", "", "\x1B$B%F%9%H\x1B(B", "", "--c", "x"},
       {u"テスト", u"", u"--c", u"x"}},
      {"so for an inner multipart, after the text before it",
       {"Content-Type: multipart/mixed; boundary=b", "", "preamble", "--b", "", "first", "--b",
        "Content-Type: multipart/alternative; boundary=c", "", "inner text", "--b--"},
       {u"first", u"", u"inner text"}},
      {"an unknown charset keeps the bytes",
       {"Content-Type: text/plain; charset=x-unknown-8bit", "", "\x82\xA0 \x1B$B$\"\x1B(B"},
       {u"あ あ"}},
      {"a body that ends at once", {"Content-Type: multipart/mixed; boundary=b", ""}, {}},
  });
}

// Multiparts nested depth deep, each in the one before; the innermost holds
// the text "deep".
Lines NestedMultiparts(int depth, bool closed) {
  Lines message = {"Content-Type: multipart/mixed; boundary=b0", ""};
  // Each round opens a part of boundary b<level>, whose header announces the next boundary. The
  // innermost has no Content-Type and so is plain text. Depth 2 gives "--b0", the header naming
  // b1, "", "--b1", "" and then "deep".
  for (int level = 0; level < depth; ++level) {
    message.push_back("--b" + std::to_string(level));
    if (level + 1 < depth) {
      message.push_back("Content-Type: multipart/mixed; boundary=b" + std::to_string(level + 1));
    }
    message.push_back("");
  }
  message.push_back("deep");
  // The condition lowers level before the body runs, so the closing lines go from depth - 1 down
  // to 0, innermost first. With closed false the loop never runs and the message ends with its
  // multiparts open.
  for (int level = depth; closed && level-- > 0;) {
    message.push_back("--b" + std::to_string(level) + "--");
  }
  return message;
}

TEST(MimeMessage, DeepNestingIsBounded) {
  // Inside the bound the text comes through alone. The boundaries are prefixes of one another, so
  // "--b10" must open the part of b10 and not be read as a line of b1, which is open at the same
  // time.
  EXPECT_EQ(BodyOf(NestedMultiparts(100, true)), Lines{"deep"});
  // Past the bound, a multipart is one attachment, its inner boundaries
  // counted as its bytes.
  const Lines tooDeep = BodyOf(NestedMultiparts(300, false));
  ASSERT_EQ(tooDeep.size(), 1u);
  // The byte count is not compared, because it depends on the level at which the bound cuts in.
  // The single line also shows that "deep" was not written as text.
  EXPECT_EQ(tooDeep[0].rfind(Cp932(u"[添付] 名前なし (multipart/mixed, "), 0), 0u) << tooDeep[0];
}

TEST(MimeMessage, EachMessageStartsAfresh) {
  // The first message stops, at its "." line, with an alternative open, html held and a sibling
  // being skipped. The second has no Content-Type and uses "--b" as text, so a boundary, held text
  // or skipping state left from the first would change its body.
  const std::string mailbox =
      Mailbox({"Subject: one", "Content-Type: multipart/alternative; boundary=b", "", "--b",
               "Content-Type: text/html", "", "<p>first", "--b", "Content-Type: image/png", "",
               "."}) +
      Mailbox({"Subject: two", "", "--b", "second", "."});
  const std::vector<Memo> memos = ConvertMailbox(mailbox);
  ASSERT_EQ(memos.size(), 2u);
  // The held html is written when its message ends, and the image after it is not listed, being a
  // later sibling in an alternative.
  EXPECT_EQ(memos[0].body, Lines{"first"});
  EXPECT_EQ(memos[1].subject, "Subject: two");
  EXPECT_EQ(memos[1].body, (Lines{"--b", "second"}));
}

// ---------------------------------------------------------------- cost

class PointerSink final : public Stage {
 public:
  // Keeps the address, not the text. It may be compared later but not read, as the view need not
  // outlive the call.
  void Take(std::string_view line, bool) override { data = line.data(); }
  void Finish() override {}
  const char* data = nullptr;
};

// Parses header lines, given without line ends, into the fields MimeMessage::Begin takes, so that
// a test can drive MimeMessage without a mailbox around it. The result is returned by value
// because the parser ends with the call.
MimeFields FieldsOf(const Lines& header) {
  HeaderFields fields(HeaderFields::Kind::kMimeMessage);
  for (const std::string& line : header) fields.Line(line);
  return fields.mime();
}

TEST(MimeMessage, PlainLinesPassWithoutACopy) {
  PointerSink sink;
  MemoryBudget budget;
  MimeMessage message(SystemCodePage(), sink, budget);
  // ISO-2022-JP is a charset that may need conversion, yet a line without escapes in its ASCII
  // state has the same bytes in the output, so it can be handed on as it is.
  message.Begin(FieldsOf({"Content-Type: text/plain; charset=ISO-2022-JP"}));
  const std::string line = "an ASCII line of a 7bit body";
  message.Take(line, true);
  // Equal addresses mean that each stage passed on the view it got. Equal text alone would not
  // show that no copy was made. If nothing had arrived, data would still be null and the check
  // would fail.
  EXPECT_EQ(sink.data, line.data());
}

// Counts what it gets, keeping only the longest line's length.
class CountingSink final : public Stage {
 public:
  // Each call counts as one line, whether or not the piece ends a line; the flag is ignored.
  void Take(std::string_view line, bool) override {
    ++lines;
    bytes += line.size();
    longest = std::max(longest, line.size());
    // The count was raised above, so 1 marks the first call. The first and last lines are copied
    // because the views do not last.
    if (lines == 1) first = line;
    last = line;
  }
  void Finish() override {}
  size_t lines = 0;
  size_t bytes = 0;
  size_t longest = 0;
  std::string first;
  std::string last;
};

// Feeds a header and then count generated body lines to a fresh message;
// largest: the largest allocation meanwhile.
template <typename BodyLine>
CountingSink FeedWatched(const Lines& header, size_t count, BodyLine bodyLine, size_t& largest) {
  CountingSink sink;
  MemoryBudget budget;
  MimeMessage message(SystemCodePage(), sink, budget);
  message.Begin(FieldsOf(header));
  std::string line;
  // Started after Begin, so that the measure covers the feeding and the finish but not the set-up.
  // It also covers what the body generator allocates, which must therefore stay small.
  const testing::AllocationWatch watch;
  for (size_t i = 0; i < count; ++i) {
    // The same string is overwritten for each line, so anything the message wants to keep beyond a
    // call has to be copied.
    bodyLine(i, line);
    message.Take(line, true);
  }
  // Belongs inside the watched stretch: held html and attachment lines may be written only now.
  message.Finish();
  largest = testing::AllocationWatch::Largest();
  return sink;
}

TEST(MimeMessage, LargePartsStreamInSmallBuffers) {
  // A limit for any single allocation, not for the sum of them.
  constexpr size_t kSmall = 1024 * 1024;
  size_t largest = 0;
  {
    // 8 MiB of base64 attachment in lines of 76: counted, never kept.
    constexpr size_t kLines = 8 * 1024 * 1024 / 57;
    // The first four lines open the part and the last two end it. "QUI=" adds two bytes, so that
    // the total also covers a padded last group.
    const Lines around = {"--b",
                          "Content-Type: application/zip; name=big.zip",
                          "Content-Transfer-Encoding: base64",
                          "",
                          "QUI=",
                          "--b--"};
    // 76 base64 characters are 19 groups of 4, which decode to 19 * 3 = 57 bytes.
    const std::string full(76, 'A');
    const CountingSink sink = FeedWatched(
        {"Content-Type: multipart/mixed; boundary=b"}, kLines + around.size(),
        [&](size_t i, std::string& line) {
          line = i < 4 ? around[i] : i < kLines + 4 ? full : around[i - kLines];
        },
        largest);
    // The attachment line is the one thing written; none of the content may reach the sink.
    EXPECT_EQ(sink.lines, 1u);
    // 8 MiB / 57 rounds down to 147168 lines, so the size expected is 147168 * 57 + 2 = 8388578
    // bytes.
    EXPECT_EQ(sink.last, Cp932(u"[添付] big.zip (application/zip, ") +
                             std::to_string(kLines * 57 + 2) + Cp932(u" バイト)"));
    EXPECT_LT(largest, kSmall);
  }
  {
    // 4 MiB of base64 text without a line end: cut into lines of 64 KiB.
    constexpr size_t kLines = 4 * 1024 * 1024 / 57;
    std::string abc;
    // 19 groups of "YWJj" make a line of 76 characters that decodes to 57 bytes of "abc". Neither
    // spaces nor line ends occur in the result, so only the length limit can cut it.
    for (int group = 0; group < 19; ++group) abc += "YWJj";
    const CountingSink sink = FeedWatched(
        {"Content-Transfer-Encoding: base64"}, kLines,
        [&](size_t, std::string& line) { line = abc; }, largest);
    // No byte is lost or added at the cuts.
    EXPECT_EQ(sink.bytes, kLines * 57);
    // With no space to cut at, a line is filled to the limit exactly: 73584 * 57 = 4194288 bytes
    // make 63 full lines and a last one of 65520.
    EXPECT_EQ(sink.longest, size_t{64 * 1024});
    EXPECT_LT(largest, kSmall);
  }
  {
    // 8 MiB of html in an alternative: past 1 MiB it is written rather than
    // held, and the plain part after it is skipped.
    constexpr size_t kLines = 8 * 1024 * 1024 / 32;
    const Lines around = {"--b", "Content-Type: text/html", "", "--b", "", "plain", "--b--"};
    const CountingSink sink = FeedWatched(
        {"Content-Type: multipart/alternative; boundary=b"}, kLines + around.size(),
        [&](size_t i, std::string& line) {
          // Three lines open the html part, then come the generated ones. From i = kLines + 3 on,
          // i - kLines starts at around[3], the boundary before the plain part.
          line = i < 3            ? around[i]
                 : i < kLines + 3 ? "<p>line " + std::to_string(i - 3) + " of the html</p>"
                                  : around[i - kLines];
        },
        largest);
    // One text line for each html line: the change from holding to writing loses and repeats none,
    // and the plain part adds neither its text nor a separating blank line.
    EXPECT_EQ(sink.lines, kLines);
    EXPECT_EQ(sink.first, "line 0 of the html");
    // Numbering starts at 0, so the last html line carries kLines - 1. A line from the plain part
    // would show up here.
    EXPECT_EQ(sink.last, "line " + std::to_string(kLines - 1) + " of the html");
    // The held lines, and their copy as the string grows.
    EXPECT_LT(largest, 4 * kSmall);
  }
}

}  // namespace
}  // namespace boxferry
