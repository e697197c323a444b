// MailboxReader: where a message's header and body end, and what stored and
// MIME reading make of the same lines. Small line buffers make long lines
// come in pieces, so the terminator test sees them piece by piece.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "byte_readers.h"
#include "mail/line_reader.h"
#include "mail/mailbox_reader.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

// Each message as "subject line / date line / text lines joined by |".
class Recorded final : public MailboxEvents, public Stage {
 public:
  // Starts the record afresh with both title lines. The text follows the last slash without a
  // space, so a message with no title lines and the text "body" is recorded as " /  /body|", where
  // the two spaces in the middle surround the missing date line.
  void BodyBegins(std::string_view subjectLine, std::string_view dateLine) override {
    current_ = std::string(subjectLine) + " / " + std::string(dateLine) + " /";
  }
  void MessageEnds() override {
    // An expectation that fails without leaving the method, so the message is still recorded and
    // can be compared.
    EXPECT_TRUE(finished_) << "the text finishes before the message ends";
    // Cleared so that the next message needs a finish of its own; left set, the first finish would
    // satisfy the check for every later message.
    finished_ = false;
    messages.push_back(current_);
  }
  // Pieces of one line are simply joined, and only the piece that ends it adds the bar. The record
  // is therefore the same however the line was cut, which lets one expectation serve both buffer
  // sizes.
  void Take(std::string_view bytes, bool lineEnds) override {
    current_ += bytes;
    if (lineEnds) current_ += "|";
  }
  void Finish() override { finished_ = true; }
  std::vector<std::string> messages;

 private:
  std::string current_;
  bool finished_ = false;
};

// Builds new readers for each call, so no state passes from one run to the next. bufferSize
// decides where long lines are cut, budgetBytes how much may be held back while header and body
// cannot yet be told apart.
std::vector<std::string> Read(MailboxReader::Reading reading, const std::string& mailbox,
                              size_t bufferSize, size_t budgetBytes = MemoryBudget::kBytes) {
  Recorded messages;
  // The recorder is handed over twice, for the message events and for the text, so it sees the
  // order between the two.
  MailboxReader reader(reading, SystemCodePage(), messages, messages,
                       MailboxReader::Titles::kDecoded, budgetBytes);
  testing::StringReader bytes(mailbox);
  LineReader lines(bytes, bufferSize);
  LinePiece piece;
  while (lines.NextPiece(piece)) reader.Take(piece);
  // Tells the reader that no more pieces come. The mailbox may end inside a message, as after
  // "last" in the first case, where no terminator follows.
  reader.Finish();
  return messages.messages;
}

TEST(MailboxReader, FramesMessagesAsStoredAndAsMime) {
  using Messages = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string mailbox;
    Messages stored;
    Messages mime;
    // Two cases set 150, less than the 204 bytes of the stray line (2 + 200 + 2), so the room runs
    // out inside that line.
    size_t budgetBytes = MemoryBudget::kBytes;
  };
  // Longer than the small buffer of 64 bytes. Whether spaces, a dot and more spaces make a
  // terminator is known only at the line's end: one x there turns it all into text.
  const std::string spaces(100, ' ');
  // A stray header line and the lines under it are held piece by piece:
  // passed over when a field follows, and otherwise given to the body
  // exactly as they came, also when the budget runs out in the middle of a
  // line. Stored mail knows no stray lines.
  const std::string stray = "__" + std::string(200, 'x') + " y";
  // The leading tab makes this look like the continuation of the stray line, so both share one
  // fate.
  const std::string under = "\t" + std::string(100, 'u');
  // The stray lines stand before the encoding field, which shows what became of them: passed over,
  // the field counts and "a=3Db" is read as "a=b"; given to the body, the field is text too and
  // "a=3Db" stays as it is.
  const std::string partHeader = "Content-Type: text/plain\r\n" + stray + "\r\n" + under +
                                 "\r\nContent-Transfer-Encoding: quoted-printable\r\n";
  const std::string part =
      "Subject: p\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n" + partHeader +
      "\r\na=3Db\r\n--b--\r\n";
  // Stored reading knows no parts, so boundaries and part headers are body lines like the rest.
  const std::string partAsStored = "--b|Content-Type: text/plain|" + stray + "|" + under +
                                   "|Content-Transfer-Encoding: quoted-printable||a=3Db|--b--|";
  // In the first case MIME joins the three spaces to the subject, hence four before the slash. In
  // the second the first dot ends a header and so a message, while the second dot, with no header
  // before it, makes none.
  const std::vector<Case> cases = {
      {"a line of spaces ends a stored header and continues a MIME field, after which a line "
       "that is no field begins the body; a terminator holds one dot and spaces",
       "Subject: a\r\n   \r\nbody\r\n  .  \r\nSubject: b\r\n\r\nlast",
       {"Subject: a /  /body|", "Subject: b /  /last|"},
       {"Subject: a    /  /body|", "Subject: b /  /last|"}},
      {"MIME: a header ended by the terminator, or by the mailbox's end, is a message",
       "Subject: a\r\n.\r\n.\r\nSubject: b\r\n",
       {},
       {"Subject: a /  /", "Subject: b /  /"}},
      {"long lines of spaces and one dot, held and given on as they came, or a terminator",
       "\r\n" + spaces + "." + spaces + "x\r\n" + spaces + "\r\n" + spaces + "." + spaces +
           "\r\nSubject: never ends\r\n",
       {" /  /" + spaces + "." + spaces + "x|" + spaces + "|"},
       {" /  /" + spaces + "." + spaces + "x|" + spaces + "|", "Subject: never ends /  /"}},
      {"a doubled dot loses one only when read as MIME",
       "\r\n..a\r\n..\r\n.\r\n",
       {" /  /..a|..|"},
       {" /  /.a|.|"}},
      {"title lines: stored, the line naming each; as MIME, unfolded and decoded",
       "Subject :\r\nDate: Fri, 18 Aug 2000 05:47:32 +0900\r\nSubject: =?US-ASCII?Q?a?=\r\n b\r\n"
       "\r\n",
       {"Subject: =?US-ASCII?Q?a?= / Date: Fri, 18 Aug 2000 05:47:32 +0900 /"},
       {"Subject: a b / Date: 18 Aug 2000 05:47:32 +0900 /"}},
      {"a header line of spaces longer than a piece, then text, is no blank line",
       spaces + "x\r\n\r\nbody\r\n",
       {" /  /body|"},
       {" /  /body|"}},
      {"stray header lines: a field after them passes them over",
       "Subject: a\r\n" + stray + "\r\n" + under + "\r\nSubject: b\r\n\r\nbody\r\n",
       {"Subject: b /  /body|"},
       {"Subject: b /  /body|"}},
      {"stray header lines: the empty line after them, they begin the body",
       "Subject: a\r\n" + stray + "\r\n" + under + "\r\n\r\nbody\r\n",
       {"Subject: a /  /body|"},
       {"Subject: a /  /" + stray + "|" + under + "||body|"}},
      {"stray header lines: the mailbox ends in one",
       "Subject: a\r\n" + stray,
       {},
       {"Subject: a /  /" + stray + "|"}},
      {"stray header lines: no room for all of the stray line",
       "Subject: a\r\n" + stray + "\r\n" + under + "\r\nSubject: b\r\n\r\nbody\r\n",
       {"Subject: b /  /body|"},
       {"Subject: a /  /" + stray + "|" + under + "|Subject: b||body|"},
       150},
      {"stray header lines in a part header",
       part,
       {"Subject: p /  /" + partAsStored},
       {"Subject: p /  /a=b|"}},
      {"stray header lines in a part header, no room for all of the stray line",
       part,
       {"Subject: p /  /" + partAsStored},
       {"Subject: p /  /" + stray + "|" + under +
        "|Content-Transfer-Encoding: quoted-printable||a=3Db|"},
       150},
      {"a byte order mark before a header",
       "\xEF\xBB\xBFSubject: a\r\n\r\nb\r\n.\r\n\xEF\xBB\xBFSubject: b\r\n\r\nc\r\n",
       {" /  /b|", " /  /c|"},
       {"Subject: a /  /b|", "Subject: b /  /c|"}},
  };
  for (const Case& c : cases) {
    // Both elements must have one type for the list to be deduced, hence size_t{64} and not a
    // plain 64.
    for (const size_t bufferSize : {size_t{64}, LineReader::kDefaultBufferSize}) {
      EXPECT_EQ(Read(MailboxReader::Reading::kStored, c.mailbox, bufferSize, c.budgetBytes),
                c.stored)
          << c.name << ", buffer " << bufferSize;
      EXPECT_EQ(Read(MailboxReader::Reading::kMime, c.mailbox, bufferSize, c.budgetBytes), c.mime)
          << c.name << ", buffer " << bufferSize;
    }
  }
}

}  // namespace
}  // namespace boxferry
