// HTML mail turned into the text lines of a memo, as it streams by: tags go
// (they may span source lines), line-breaking tags end lines, scripts, styles
// and the head are dropped, white space runs become one space outside <pre>,
// and character references are decoded. It reads code page 932 bytes: "<",
// ">", "&", ";" and white space are below 0x40, so never the trail byte of a
// double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/stage.h"
#include "text/codepage.h"

namespace boxferry {

// The stage of an html part after its charset: source lines in, the text
// lines of the memo out to the next stage.
class HtmlText final : public Stage {
 public:
  // Lines longer than this are cut (at a character boundary) so that a
  // document without line breaks never builds up in memory.
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  HtmlText(const CodePage& codePage, Stage& next);

  // Back to the start of a document.
  void Reset();
  // More of the document's source, in code page 932; lineEnds: a line break
  // of the source follows it (white space, or a line end inside <pre>).
  void Take(std::string_view html, bool lineEnds) override;
  // The end of the document: its last line, then Reset.
  void Finish() override;

 private:
  enum class State : uint8_t {
    kText,
    kEntity,      // after "&"
    kTagOpen,     // after "<"
    kEndTagOpen,  // after "</"
    kTagName,
    kAttributes,
    kQuoted,   // an attribute value in quotes: ">" there ends no tag
    kBang,     // after "<!"
    kComment,  // after "<!--"
    kBogus,    // "<!DOCTYPE ...>", "<?xml ...?>": up to ">"
    kRawText,  // the content of <script>, <style>, <title>: up to its end tag
  };
  enum class Break : uint8_t { kIfText, kAlways };

  void Append(std::string_view html);
  void SourceLineBreak();
  void Byte(char c);
  // Byte in each state that has more than one rule.
  void TextByte(char c);
  void EntityByte(char c);
  void TagOpenByte(char c);
  void EndTagOpenByte(char c);
  void BeginTagName(char c, bool endTag);
  void TagNameByte(char c);
  void BangByte(char c);
  void CommentByte(char c);
  void RawTextByte(char c);
  void WhiteSpace();
  // One byte of text, which may be half of a double-byte character.
  void Visible(char c);
  // Whole characters of text.
  void VisibleText(std::string_view text);
  void NamedText(std::u16string_view text);
  void EndLine(Break when);
  // Writes a full line_ up to its last whole character.
  void CutLongLine();
  // The reference after "&" ends before next (0: before a line break or the
  // end of the document).
  void EndEntity(char next);
  // False when entity_ is no numeric reference.
  bool DecodeNumericReference();
  void EndTag();
  bool Dropping() const { return inHead_; }

  const CodePage& codePage_;
  Stage& next_;
  State state_ = State::kText;
  std::string line_;
  bool pendingSpace_ = false;
  std::string tagName_;  // lower case, cut at kMaxTagName
  bool endTag_ = false;
  char quote_ = 0;
  int dashes_ = 0;
  std::string entity_;           // after "&", cut at kMaxEntity
  std::string_view rawTextEnd_;  // "</script" and the like
  size_t rawTextMatched_ = 0;
  uint32_t preDepth_ = 0;
  bool inHead_ = false;
};

}  // namespace boxferry
