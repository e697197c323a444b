// The one interface of the streaming stages that mail passes through on its
// way to a memo file: each stage takes text in pieces, does its one thing to
// it and hands what it makes to the stage after it, so no part of a message
// is ever held whole unless a stage needs it whole.
#pragma once

#include <string_view>

namespace boxferry {

class Stage {
 public:
  // More of the text. lineEnds: a line ends after bytes (which may be empty).
  // bytes are valid for the call only.
  virtual void Take(std::string_view bytes, bool lineEnds) = 0;
  // The end of the text (of a part, of a message): what the stage holds goes
  // on, and the stage after it finishes in turn.
  virtual void Finish() = 0;

 protected:
  ~Stage() = default;
};

}  // namespace boxferry
