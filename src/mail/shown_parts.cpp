#include "mail/shown_parts.h"

#include "mail/release.h"
#include "text/ascii.h"

namespace boxferry {

namespace {

// Html held in an alternative beyond this is taken as it is, and written.
constexpr size_t kMaxHeldBytes = 1024 * 1024;

}  // namespace

void ShownParts::Reset() {
  part_ = 0;
  lastWrittenPart_ = 0;
  overflowed_ = false;
  holds_.clear();
  ForgetHeldFrom(0);
  ReleaseIfLarge(spaced_);
  if (heldLines_.capacity() > kKeptBufferCapacity / sizeof(HeldLine)) {
    std::vector<HeldLine>().swap(heldLines_);
  }
}

void ShownParts::BeginPart(uint64_t part) { part_ = part; }

void ShownParts::Hold() {
  if (!overflowed_) holds_.push_back(heldLines_.size());
}

void ShownParts::Take(std::string_view line, bool /*lineEnds*/) {
  if (holds_.empty()) {
    Write(part_, line);
    return;
  }
  const size_t cost = Cost(1, line.size());
  if (Cost(heldLines_.size(), held_.size()) + cost > kMaxHeldBytes || !budget_.Take(cost)) {
    // Too much to hold: what is held is taken, whatever follows it.
    WriteAllHeld();
    holds_.clear();
    overflowed_ = true;
    Write(part_, line);
    return;
  }
  held_.append(line);
  heldLines_.push_back({held_.size(), part_});
}

void ShownParts::Finish() {}

// A control character that decoding let through is a space in the memo.
void ShownParts::Write(uint64_t part, std::string_view line) {
  if (lastWrittenPart_ != 0 && lastWrittenPart_ != part) next_.Take({}, true);
  lastWrittenPart_ = part;
  size_t control = FindControlByte(line);
  if (control == std::string_view::npos) {
    next_.Take(line, true);
    return;
  }
  spaced_.assign(line);
  for (; control != std::string_view::npos; control = FindControlByte(spaced_, control + 1)) {
    spaced_[control] = ' ';
  }
  next_.Take(spaced_, true);
}

void ShownParts::WriteAllHeld() {
  size_t begin = 0;
  for (const HeldLine& line : heldLines_) {
    Write(line.part, std::string_view(held_).substr(begin, line.end - begin));
    begin = line.end;
  }
  ForgetHeldFrom(0);
}

// The held lines from number lines on go, and their bytes back to the budget.
void ShownParts::ForgetHeldFrom(size_t lines) {
  const size_t end = lines == 0 ? 0 : heldLines_[lines - 1].end;
  budget_.Give(Cost(heldLines_.size() - lines, held_.size() - end));
  heldLines_.resize(lines);
  held_.resize(end);
  if (held_.empty()) ReleaseIfLarge(held_);
}

void ShownParts::WriteHeld() {
  if (holds_.empty()) return;
  holds_.pop_back();
  if (holds_.empty()) WriteAllHeld();
}

void ShownParts::DropHeld() {
  if (holds_.empty()) return;
  const size_t lines = holds_.back();
  holds_.pop_back();
  ForgetHeldFrom(lines);
}

}  // namespace boxferry
