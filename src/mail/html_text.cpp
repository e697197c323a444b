#include "mail/html_text.h"

#include <algorithm>
#include <iterator>

#include "mail/html_entities.h"
#include "text/ascii.h"

namespace boxferry {

namespace {

// A longer name is no tag this converter knows; one byte more than the
// longest known name keeps it from matching.
constexpr size_t kMaxTagName = 16;
// Longer than any reference this converter decodes, with room for digits.
constexpr size_t kMaxEntity = 32;
// <pre> inside <pre> is counted, up to a bound.
constexpr uint32_t kMaxPreDepth = 1024;

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsPlainTextByte(char c) { return c != '<' && c != '&' && !IsHtmlSpace(c); }

// Tags that begin or end a block: the text before and after them stands on
// lines of its own.
bool IsBlockTag(std::string_view name) {
  static constexpr std::string_view kBlockTags[] = {
      "p",      "div", "li",         "tr",      "h1",      "h2",      "h3",      "h4",
      "h5",     "h6",  "table",      "ul",      "ol",      "dl",      "dt",      "dd",
      "hr",     "pre", "blockquote", "address", "center",  "section", "article", "header",
      "footer", "nav", "caption",    "form",    "fieldset"};
  return std::find(std::begin(kBlockTags), std::end(kBlockTags), name) != std::end(kBlockTags);
}

// The end tag that closes the raw content of a tag, or "" when its content is
// markup.
std::string_view RawTextEnd(std::string_view name) {
  if (name == "script") return "</script";
  if (name == "style") return "</style";
  if (name == "title") return "</title";
  return {};
}

// The longest legacy name (one read without its ";") that entity begins
// with, as HTML reads "&copy2000"; nullptr when there is none.
const NamedCharacter* LegacyPrefix(std::string_view entity) {
  constexpr size_t kLongestLegacyName = 6;
  for (size_t length = std::min(entity.size(), kLongestLegacyName); length >= 2; --length) {
    const NamedCharacter* const found = FindNamedCharacter(entity.substr(0, length));
    if (found && found->withoutSemicolon) return found;
  }
  return nullptr;
}

}  // namespace

HtmlText::HtmlText(const CodePage& codePage, Stage& next) : codePage_(codePage), next_(next) {}

void HtmlText::Take(std::string_view html, bool lineEnds) {
  Append(html);
  if (lineEnds) SourceLineBreak();
}

void HtmlText::Reset() {
  state_ = State::kText;
  line_.clear();
  pendingSpace_ = false;
  tagName_.clear();
  endTag_ = false;
  quote_ = 0;
  dashes_ = 0;
  entity_.clear();
  rawTextEnd_ = {};
  rawTextMatched_ = 0;
  preDepth_ = 0;
  inHead_ = false;
}

void HtmlText::Append(std::string_view html) {
  for (size_t i = 0; i < html.size();) {
    if (state_ == State::kText && !Dropping()) {
      // Most of a document is runs of plain text, words one space apart, which
      // come out as they stand: they are added at once.
      size_t end = i;
      const size_t limit = std::min(html.size(), i + kMaxLineBytes);
      while (end < limit) {
        if (IsPlainTextByte(html[end])) {
          ++end;
        } else if (html[end] == ' ' && end != i && end + 1 < limit &&
                   IsPlainTextByte(html[end + 1])) {
          end += 2;
        } else {
          break;
        }
      }
      if (end != i) {
        VisibleText(html.substr(i, end - i));
        i = end;
        continue;
      }
    }
    Byte(html[i++]);
  }
}

void HtmlText::SourceLineBreak() {
  switch (state_) {
    case State::kEntity:
      EndEntity(0);
      break;
    case State::kTagOpen:
      // "<" before white space is text.
      state_ = State::kText;
      Visible('<');
      break;
    case State::kEndTagOpen:
    case State::kBang:
      state_ = State::kBogus;
      return;
    case State::kTagName:
      state_ = State::kAttributes;
      return;
    case State::kRawText:
      RawTextByte(' ');
      return;
    default:
      break;
  }
  if (state_ != State::kText) return;
  if (preDepth_ > 0 && !Dropping()) {
    EndLine(Break::kAlways);
  } else {
    WhiteSpace();
  }
}

void HtmlText::Finish() {
  if (state_ == State::kEntity) EndEntity(0);
  if (state_ == State::kTagOpen) Visible('<');
  EndLine(Break::kIfText);
  Reset();
  next_.Finish();
}

// One byte of the document that no run of plain text took, by the state
// it comes in.
void HtmlText::Byte(char c) {
  switch (state_) {
    case State::kText:
      TextByte(c);
      return;
    case State::kEntity:
      EntityByte(c);
      return;
    case State::kTagOpen:
      TagOpenByte(c);
      return;
    case State::kEndTagOpen:
      EndTagOpenByte(c);
      return;
    case State::kTagName:
      TagNameByte(c);
      return;
    case State::kAttributes:
      if (c == '>') {
        EndTag();
      } else if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::kQuoted;
      }
      return;
    case State::kQuoted:
      if (c == quote_) state_ = State::kAttributes;
      return;
    case State::kBang:
      BangByte(c);
      return;
    case State::kComment:
      CommentByte(c);
      return;
    case State::kBogus:
      if (c == '>') state_ = State::kText;
      return;
    case State::kRawText:
      RawTextByte(c);
      return;
  }
}

void HtmlText::EntityByte(char c) {
  if ((IsAsciiLetter(c) || IsAsciiDigit(c) || c == '#') && entity_.size() < kMaxEntity) {
    entity_.push_back(c);
  } else {
    EndEntity(c);
  }
}

void HtmlText::TagOpenByte(char c) {
  if (IsAsciiLetter(c)) {
    BeginTagName(c, false);
  } else if (c == '/') {
    state_ = State::kEndTagOpen;
  } else if (c == '!') {
    dashes_ = 0;
    state_ = State::kBang;
  } else if (c == '?') {
    state_ = State::kBogus;
  } else {
    // "a < b": the "<" is text.
    state_ = State::kText;
    Visible('<');
    TextByte(c);
  }
}

void HtmlText::EndTagOpenByte(char c) {
  if (IsAsciiLetter(c)) {
    BeginTagName(c, true);
  } else {
    state_ = c == '>' ? State::kText : State::kBogus;
  }
}

// The first letter of a tag's name, of a start tag or an end tag.
void HtmlText::BeginTagName(char c, bool endTag) {
  tagName_.assign(1, LowerAscii(c));
  endTag_ = endTag;
  state_ = State::kTagName;
}

void HtmlText::TagNameByte(char c) {
  if (c == '>') {
    EndTag();
  } else if (IsHtmlSpace(c) || c == '/') {
    state_ = State::kAttributes;
  } else if (tagName_.size() <= kMaxTagName) {
    tagName_.push_back(LowerAscii(c));
  }
}

void HtmlText::BangByte(char c) {
  if (c == '-') {
    if (++dashes_ == 2) {
      dashes_ = 0;
      state_ = State::kComment;
    }
  } else {
    state_ = c == '>' ? State::kText : State::kBogus;
  }
}

void HtmlText::CommentByte(char c) {
  if (c == '-') {
    dashes_ = std::min(dashes_ + 1, 2);
  } else if (c == '>' && dashes_ == 2) {
    state_ = State::kText;
  } else {
    dashes_ = 0;
  }
}

void HtmlText::TextByte(char c) {
  if (c == '<') {
    state_ = State::kTagOpen;
  } else if (c == '&') {
    entity_.clear();
    state_ = State::kEntity;
  } else if (!IsHtmlSpace(c)) {
    Visible(c);
  } else if (preDepth_ == 0 || Dropping()) {
    WhiteSpace();
  } else if (c == '\n') {
    EndLine(Break::kAlways);
  } else if (c != '\r') {
    Visible(c == '\f' ? ' ' : c);
  }
}

void HtmlText::RawTextByte(char c) {
  if (rawTextMatched_ == rawTextEnd_.size()) {
    // The whole "</script" is there: it is the end tag when its name ends.
    if (c == '>' || c == '/' || IsHtmlSpace(c)) {
      tagName_.assign(rawTextEnd_.substr(2));
      endTag_ = true;
      rawTextMatched_ = 0;
      state_ = c == '>' ? State::kText : State::kAttributes;
      return;
    }
    rawTextMatched_ = 0;
  }
  if (LowerAscii(c) == rawTextEnd_[rawTextMatched_]) {
    ++rawTextMatched_;
  } else {
    rawTextMatched_ = c == '<' ? 1 : 0;
  }
}

void HtmlText::WhiteSpace() {
  if (!line_.empty()) pendingSpace_ = true;
}

void HtmlText::Visible(char c) { VisibleText(std::string_view(&c, 1)); }

void HtmlText::VisibleText(std::string_view text) {
  if (Dropping()) return;
  if (line_.size() >= kMaxLineBytes) CutLongLine();
  if (pendingSpace_) {
    line_.push_back(' ');
    pendingSpace_ = false;
  }
  line_.append(text);
}

void HtmlText::CutLongLine() {
  // A lead byte at the end waits for its trail byte.
  const size_t end = WholeCharacterBytes932(line_);
  next_.Take(std::string_view(line_).substr(0, end), true);
  line_.erase(0, end);
}

void HtmlText::EndLine(Break when) {
  if (when == Break::kAlways || !line_.empty()) next_.Take(line_, true);
  line_.clear();
  pendingSpace_ = false;
}

void HtmlText::EndEntity(char next) {
  state_ = State::kText;
  std::string_view rest = entity_;
  const NamedCharacter* named = nullptr;
  if (next == ';' && !entity_.empty() && entity_[0] == '#') {
    if (DecodeNumericReference()) return;
  } else if (next == ';' && (named = FindNamedCharacter(entity_)) != nullptr) {
    rest = {};
    next = 0;
  } else if ((named = LegacyPrefix(entity_)) != nullptr) {
    rest.remove_prefix(named->name.size());
  }
  if (named) {
    NamedText(named->text);
  } else {
    // Not a reference: kept as written.
    Visible('&');
  }
  for (const char c : rest) Visible(c);
  if (next == ';') {
    Visible(';');
  } else if (next != 0) {
    TextByte(next);
  }
}

// A named reference's text: white space as if it stood in the source, the
// no-break space as a space, other characters in code page 932 ("?" for one
// it lacks).
void HtmlText::NamedText(std::u16string_view text) {
  if (text.size() == 1 && text[0] < 0x80) {
    const char c = static_cast<char>(text[0]);
    if (IsHtmlSpace(c)) {
      TextByte(c);
    } else if (c >= 0x20 && c != 0x7F) {
      Visible(c);
    }
    return;
  }
  if (text == u"\u00A0") {
    VisibleText(" ");
    return;
  }
  VisibleText(codePage_.FromUnicode(text));
}

bool HtmlText::DecodeNumericReference() {
  const bool hex = entity_.size() > 1 && (entity_[1] == 'x' || entity_[1] == 'X');
  const std::string_view digits = std::string_view(entity_).substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  uint32_t value = 0;
  for (const char c : digits) {
    const int digit = hex ? HexDigitValue(c) : IsAsciiDigit(c) ? c - '0' : -1;
    if (digit < 0) return false;
    // Past the last code point the value only has to stay out of range.
    value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
  }
  if (value == '\t' || value == '\n' || value == '\r' || value == '\f' || value == ' ') {
    // White space, as if it stood in the source.
    TextByte(static_cast<char>(value));
  } else if (value < 0x20 || (value >= 0x7F && value < 0xA0)) {
    // Control characters have no place in a memo.
  } else if (value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
    VisibleText("?");
  } else if (value < 0x10000) {
    const char16_t unit = static_cast<char16_t>(value);
    VisibleText(codePage_.FromUnicode(std::u16string_view(&unit, 1)));
  } else {
    const uint32_t offset = value - 0x10000;
    const char16_t units[2] = {static_cast<char16_t>(0xD800 + (offset >> 10)),
                               static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
    VisibleText(codePage_.FromUnicode(std::u16string_view(units, 2)));
  }
  return true;
}

void HtmlText::EndTag() {
  state_ = State::kText;
  const std::string_view name = tagName_;
  if (!endTag_) {
    if (const std::string_view end = RawTextEnd(name); !end.empty()) {
      rawTextEnd_ = end;
      rawTextMatched_ = 0;
      state_ = State::kRawText;
      return;
    }
    // A head left open ends where the body begins.
    if (name == "head" || name == "body") {
      inHead_ = name == "head";
      return;
    }
  } else if (name == "head") {
    inHead_ = false;
    return;
  }
  if (Dropping()) return;
  if (name == "br") {
    EndLine(Break::kAlways);
  } else if (IsBlockTag(name)) {
    EndLine(Break::kIfText);
    if (name == "pre") {
      if (endTag_) {
        if (preDepth_ > 0) --preDepth_;
      } else if (preDepth_ < kMaxPreDepth) {
        ++preDepth_;
      }
    }
  } else if (!endTag_ && (name == "td" || name == "th")) {
    WhiteSpace();
  }
}

}  // namespace boxferry
