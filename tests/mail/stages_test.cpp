// Each stage of a part's chain alone, in front of a fake next stage that
// writes down what it is handed: "text|" for a piece that ends a line,
// "text" for one that does not, "F" for the finish.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mail/attachment_size.h"
#include "mail/charset_stage.h"
#include "mail/html_text.h"
#include "mail/line_splitter.h"
#include "mail/shown_parts.h"
#include "mail/transfer_stage.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

class Recorder final : public Stage {
 public:
  void Take(std::string_view bytes, bool lineEnds) override {
    calls.push_back(std::string(bytes) + (lineEnds ? "|" : ""));
  }
  void Finish() override { calls.push_back("F"); }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// A piece as a stage is handed it: "text|" ends a line.
void Feed(Stage& stage, const Calls& pieces) {
  for (const std::string& piece : pieces) {
    const bool lineEnds = !piece.empty() && piece.back() == '|';
    stage.Take(std::string_view(piece).substr(0, piece.size() - (lineEnds ? 1 : 0)), lineEnds);
  }
  stage.Finish();
}

TEST(TransferStage, DecodesStoredLinesIntoBytes) {
  struct Case {
    const char* name;
    TransferEncoding encoding;
    Calls pieces;
    Calls handed;
  };
  const std::vector<Case> cases = {
      {"identity: pieces and line ends as they came",
       TransferEncoding::kIdentity,
       {"ab", "c|", "|"},
       {"ab", "c|", "|", "F"}},
      {"base64: groups across lines, the last group at the finish",
       TransferEncoding::kBase64,
       {"YW|", "Jj|", "ZA|"},
       {"", "abc", "", "d", "F"}},
      {"quoted-printable: a soft break joins, a hard break is CR LF",
       TransferEncoding::kQuotedPrintable,
       {"a=|", "b=3D|"},
       {"a", "b=\r\n", "F"}},
  };
  for (const Case& c : cases) {
    Recorder next;
    TransferStage decoder(next);
    decoder.Reset(c.encoding);
    Feed(decoder, c.pieces);
    // Base64 hands on what each line completes, which may be nothing.
    EXPECT_EQ(next.calls, c.handed) << c.name;
  }
}

TEST(LineSplitter, SplitsAtEveryLineBreakAndCutsLongLines) {
  struct Case {
    const char* name;
    bool cutEndsLine;
    Calls pieces;
    Calls handed;
  };
  const std::string half(LineSplitter::kMaxLineBytes / 2, 'x');
  const std::string full(LineSplitter::kMaxLineBytes, 'y');
  const std::vector<Case> cases = {
      {"CR LF, LF and CR, a CR LF split between pieces",
       true,
       {"a\r\nb\nc\r", "\nd", "e|"},
       {"a|", "b|", "c|", "de|", "F"}},
      {"a CR before a line end takes no line of its own... but the line end does",
       true,
       {"a\r|"},
       {"a|", "|", "F"}},
      {"a last line without a line end", true, {"a\nb"}, {"a|", "b|", "F"}},
      {"html: the last line is no line end of the source", false, {"a\nb"}, {"a|", "b", "F"}},
      {"a long line is cut after its last space in the second half",
       true,
       {half + " " + half + "z|"},
       {half + " |", half + "z|", "F"}},
      {"html: a cut is no line end", false, {full + "z|"}, {full, "z|", "F"}},
  };
  for (const Case& c : cases) {
    Recorder next;
    LineSplitter splitter(next);
    splitter.Reset(Charset::kUsAscii, c.cutEndsLine);
    Feed(splitter, c.pieces);
    EXPECT_EQ(next.calls, c.handed) << c.name;
  }
}

TEST(CharsetStage, ConvertsEachLineAndCarriesTheShiftState) {
  Recorder next;
  CharsetStage stage(SystemCodePage(), next);
  stage.Reset(Charset::kIso2022Jp);
  Feed(stage, {"\x1B$B$\"|", "$$\x1B(B ok|"});
  EXPECT_EQ(next.calls, (Calls{"\x82\xA0|", "\x82\xA2 ok|", "F"}));
}

TEST(ShownParts, SeparatesPartsAndHoldsWhatAnAlternativeMayDrop) {
  Recorder next;
  MemoryBudget budget;
  ShownParts shown(next, budget);
  shown.Reset();
  shown.BeginPart(1);
  Feed(shown, {"one|"});
  shown.Hold();
  shown.BeginPart(2);
  Feed(shown, {"held|"});
  shown.DropHeld();
  shown.BeginPart(3);
  Feed(shown, {"three|"});
  // Nested holds: the inner one dropped, then the outer one written.
  shown.Hold();
  shown.BeginPart(4);
  Feed(shown, {"four|"});
  shown.Hold();
  shown.BeginPart(5);
  Feed(shown, {"five|"});
  shown.DropHeld();
  shown.BeginPart(6);
  Feed(shown, {"six|"});
  shown.WriteHeld();
  // The finish of a part is not the finish of the message.
  EXPECT_EQ(next.calls, (Calls{"one|", "|", "three|", "|", "four|", "|", "six|"}));
}

TEST(AttachmentSize, CountsTheDecodedBytes) {
  struct Case {
    const char* name;
    TransferEncoding encoding;
    Calls pieces;
    uint64_t size;
  };
  const std::vector<Case> cases = {
      // The line end before the boundary belongs to the boundary.
      {"identity", TransferEncoding::kIdentity, {"ab", "c|", "d|"}, 6},
      {"base64", TransferEncoding::kBase64, {"YWJj|", "ZA==|"}, 4},
      {"quoted-printable", TransferEncoding::kQuotedPrintable, {"a=|", "=41|", "b|"}, 5},
  };
  for (const Case& c : cases) {
    AttachmentSize size;
    size.Reset(c.encoding);
    Feed(size, c.pieces);
    EXPECT_EQ(size.size(), c.size) << c.name;
  }
}

TEST(HtmlText, HandsOnTheTextLinesOfTheSource) {
  Recorder next;
  HtmlText html(SystemCodePage(), next);
  Feed(html, {"<p>a <b>bold", "</b>|", "word<br>x &amp; y|"});
  EXPECT_EQ(next.calls, (Calls{"a bold word|", "x & y|", "F"}));
}

}  // namespace
}  // namespace boxferry
