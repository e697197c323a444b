#include "mail/shown_parts.h"

#include "mail/release.h"

namespace boxferry {

namespace {

// Html held in an alternative beyond this is taken as it is, and written.
constexpr size_t kMaxHeldBytes = 1024 * 1024;

}  // namespace

void ShownParts::Reset() {
  part_ = 0;
  lastWrittenPart_ = 0;
  holding_ = false;
  overflowed_ = false;
  DropHeld();
}

void ShownParts::BeginPart(uint64_t part, bool hold) {
  part_ = part;
  holding_ = hold;
  overflowed_ = false;
  if (hold) heldPart_ = part;
}

void ShownParts::Take(std::string_view line, bool /*lineEnds*/) {
  if (!holding_) {
    Write(part_, line);
    return;
  }
  held_.append(line);
  heldLineEnds_.push_back(held_.size());
  if (held_.size() + heldLineEnds_.size() * sizeof(size_t) > kMaxHeldBytes) {
    // Too much to hold: the html is taken, whatever follows it.
    WriteHeld();
    holding_ = false;
    overflowed_ = true;
  }
}

void ShownParts::Finish() { holding_ = false; }

void ShownParts::Write(uint64_t part, std::string_view line) {
  if (lastWrittenPart_ != 0 && lastWrittenPart_ != part) next_.Take({}, true);
  lastWrittenPart_ = part;
  next_.Take(line, true);
}

void ShownParts::WriteHeld() {
  size_t begin = 0;
  for (const size_t end : heldLineEnds_) {
    Write(heldPart_, std::string_view(held_).substr(begin, end - begin));
    begin = end;
  }
  DropHeld();
}

void ShownParts::DropHeld() {
  held_.clear();
  heldLineEnds_.clear();
  ReleaseIfLarge(held_);
  if (heldLineEnds_.capacity() > kKeptBufferCapacity / sizeof(size_t)) {
    std::vector<size_t>().swap(heldLineEnds_);
  }
}

}  // namespace boxferry
