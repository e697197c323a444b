#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace boxferry {
namespace {

using namespace std::chrono_literals;

// One event of a run: the slot's progress at a moment, or the slot's end.
struct Event {
  std::chrono::milliseconds at;
  bool end = false;
  int16_t slot = 1;
  int32_t memos = 0;
  uint64_t bytes = 0;
};

Event At(std::chrono::milliseconds at, int16_t slot, int32_t memos, uint64_t bytes) {
  return {at, false, slot, memos, bytes};
}
Event End(std::chrono::milliseconds at) { return {at, true}; }

std::u16string Spaces(size_t count) { return std::u16string(count, u' '); }

// What the terminal gets: the line drawn at most every 100 ms, from 100 ms
// into a slot, spaces over the rest of a longer line, and at the slot's end
// the line kept with its last figures or cleared.
TEST(TerminalProgress, DrawsEachSlotsLineInPlace) {
  const std::u16string line1 = u"slot 1: 2 memos, 1.5 MB read, 10.0 MB/s";
  struct Case {
    const char* what;
    bool keepLines;
    std::vector<Event> events;
    std::u16string shown;
  };
  const std::vector<Event> slot1 = {At(0ms, 1, 0, 0), At(50ms, 1, 1, 500'000),
                                    At(150ms, 1, 2, 1'500'000), At(200ms, 1, 2, 1'800'000),
                                    At(260ms, 1, 3, 2'470'000)};
  std::vector<Event> kept = slot1;
  kept.push_back(End(300ms));
  const Case cases[] = {
      {"kept", true, kept,
       u"\r" + line1 + u"\r" + u"slot 1: 3 memos, 2.4 MB read, 9.5 MB/s" + Spaces(1) + u"\r" +
           u"slot 1: 3 memos, 2.4 MB read, 8.2 MB/s\n"},
      {"cleared", false, kept,
       u"\r" + line1 + u"\r" + u"slot 1: 3 memos, 2.4 MB read, 9.5 MB/s" + Spaces(1) + u"\r" +
           Spaces(38) + u"\r"},
      // A slot over before its first drawing: nothing to clear, or its one
      // line kept.
      {"short, cleared", false, {At(0ms, 3, 0, 0), At(20ms, 3, 1, 100), End(30ms)}, u""},
      {"short, kept",
       true,
       {At(0ms, 3, 0, 0), At(20ms, 3, 1, 100), End(40ms)},
       u"\rslot 3: 1 memo, 0.0 MB read, 0.0 MB/s\n"},
      // Each slot's clock starts with its first news; an end with no slot in
      // progress draws nothing.
      {"two slots",
       true,
       {At(0ms, 1, 0, 0), End(10ms), End(20ms), At(1000ms, 2, 0, 0), At(1200ms, 2, 5, 2'000'000),
        End(1400ms)},
       u"\rslot 1: 0 memos, 0.0 MB read, 0.0 MB/s\n\rslot 2: 5 memos, 2.0 MB read, 10.0 MB/s\r"
       u"slot 2: 5 memos, 2.0 MB read, 5.0 MB/s" +
           Spaces(1) + u"\n"},
  };
  for (const Case& c : cases) {
    std::u16string shown;
    std::chrono::steady_clock::time_point now{};
    TerminalProgress progress(
        c.keepLines, Messages(Language::kEnglish), [&](std::u16string_view text) { shown += text; },
        [&] { return now; });
    for (const Event& event : c.events) {
      now = std::chrono::steady_clock::time_point{} + event.at;
      if (event.end) {
        progress.EndSlot();
      } else {
        progress.Progress({event.slot, event.memos, event.bytes, 0});
      }
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_FALSE(progress.StopRequested());
  }
}

// While a slot's old memos go, its line counts them; the reading's rate then
// counts from the reading's start.
TEST(TerminalProgress, CountsTheOldMemosDeletedThenTheReading) {
  std::u16string shown;
  std::chrono::steady_clock::time_point now{};
  TerminalProgress progress(
      true, Messages(Language::kEnglish), [&](std::u16string_view text) { shown += text; },
      [&] { return now; });
  auto at = [&](std::chrono::milliseconds when, SlotProgress news) {
    now = std::chrono::steady_clock::time_point{} + when;
    news.slot = 2;
    progress.Progress(news);
  };
  at(0ms, {});
  at(150ms, {.deletingOldMemos = true, .oldMemosDeleted = 500, .oldMemosFound = 1200});
  at(900ms, {.deletingOldMemos = true, .oldMemosDeleted = 1200, .oldMemosFound = 1200});
  at(1000ms, {.oldMemosDeleted = 1200, .oldMemosFound = 1200});
  at(1500ms, {.memosWritten = 3, .bytesRead = 2'000'000});
  progress.EndSlot();
  EXPECT_EQ(shown,
            u"\rslot 2: deleting old memos, 500 of 1200 deleted"
            u"\rslot 2: deleting old memos, 1200 of 1200 deleted"
            u"\rslot 2: 0 memos, 0.0 MB read, 0.0 MB/s" +
                Spaces(10) +
                u"\rslot 2: 3 memos, 2.0 MB read, 4.0 MB/s"
                u"\rslot 2: 3 memos, 2.0 MB read, 4.0 MB/s\n");
}

// In Japanese the line is wider on the terminal than it is long: a shorter
// line after it is filled out by the columns the wide characters took.
TEST(TerminalProgress, ClearsJapaneseLinesByTheirColumns) {
  std::u16string shown;
  std::chrono::steady_clock::time_point now{};
  TerminalProgress progress(
      false, Messages(Language::kJapanese), [&](std::u16string_view text) { shown += text; },
      [&] { return now; });
  progress.Progress({1, 0, 0, 0});
  now += 150ms;
  progress.Progress({1, 2, 1'500'000, 0});
  progress.EndSlot();
  const std::u16string line = u"スロット 1: メモ 2 件、1.5 MB 読み込み、10.0 MB/s";
  // 13 wide characters: スロット, メモ, 件, 読み込み and 、 twice.
  EXPECT_EQ(shown, u"\r" + line + u"\r" + Spaces(line.size() + 13) + u"\r");
}

}  // namespace
}  // namespace boxferry
