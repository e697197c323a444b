// Memos handed to the pipeline reach the file system with exactly their
// bytes, and every one is counted once, whether the steps run on the
// pipeline's threads or at once. With no threads every step comes in the
// order given; with them, memos may be created and named in any order, but a
// process ended on the way keeps the first memos with no gap, and a memo
// that goes without a name may go at either step.
#include "store/memo_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boxferry {
namespace {

// Keeps memos in memory and notes every call, from whichever thread.
class RecordingFileSystem final : public FileSystem {
 public:
  RecordingFileSystem() = default;

  std::u16string refused;     // a memo of this path is not created
  std::u16string unwritable;  // a memo of this path cannot be written
  std::u16string unclosable;  // a memo of this path cannot be named
  // With this many files open a create finds no descriptor; -1: no limit.
  int descriptors = -1;
  size_t atOnce = kMaxMemosInFlight;  // what MemoFilesAtOnce says
  // The decision to name (of a hold, or of a close outside one) at which the
  // process is being ended: from it on no memo gets its name; 0: never.
  int endAtDecision = 0;

  void HoldNaming() noexcept override {
    if (holds_++ == 0) heldAllows_ = Decide();
  }
  void ReleaseNaming() noexcept override { --holds_; }

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string&) override { return nullptr; }
  bool CreateFolder(const std::u16string&) override { return true; }
  size_t MemoFilesAtOnce() const override { return atOnce; }
  int32_t DeleteTxtFiles(const std::u16string&) override { return 0; }

  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (open_ == descriptors) throw TooManyOpenFiles{};
    events_.push_back(u"create " + path);
    if (path == refused) return nullptr;
    ++open_;
    most_ = std::max(most_, open_);
    return std::make_unique<Writer>(*this, path);
  }

  // The calls that begin with what, in the order they came.
  std::vector<std::u16string> Events(std::u16string_view what) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::u16string> events;
    for (const std::u16string& event : events_) {
      if (event.starts_with(what)) events.push_back(event);
    }
    return events;
  }
  std::map<std::u16string, std::string> Named() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return named_;
  }
  int MostOpen() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }

 private:
  struct Writer final : ByteWriter {
    Writer(RecordingFileSystem& fileSystem, std::u16string name)
        : owner(fileSystem), path(std::move(name)) {}
    ~Writer() override {
      const std::lock_guard<std::mutex> lock(owner.mutex_);
      --owner.open_;
      if (!closed) owner.events_.push_back(u"drop " + path);
    }
    bool Write(std::string_view bytes) override {
      if (path == owner.unwritable) return false;
      text.append(bytes);
      return true;
    }
    bool Close() override {
      const bool allowed = holds_ > 0 ? heldAllows_ : owner.Decide();
      const std::lock_guard<std::mutex> lock(owner.mutex_);
      closed = true;
      owner.events_.push_back(u"close " + path);
      if (path == owner.unclosable || !allowed) return false;
      owner.named_[path] = text;
      return true;
    }
    RecordingFileSystem& owner;
    std::u16string path;
    std::string text;
    bool closed = false;
  };

  bool Decide() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (++decisions_ == endAtDecision) ending_ = true;
    return !ending_;
  }

  inline static thread_local int holds_ = 0;
  inline static thread_local bool heldAllows_ = false;
  int decisions_ = 0;
  bool ending_ = false;
  mutable std::mutex mutex_;
  std::vector<std::u16string> events_;
  std::map<std::u16string, std::string> named_;
  int open_ = 0;
  int most_ = 0;
};

std::u16string Name(int memo) {
  return u"m" + std::u16string(1, static_cast<char16_t>(u'a' + memo % 26)) +
         std::u16string(static_cast<size_t>(memo / 26 + 1), u'x');
}

// Names memo number n prefix + Name(n).
class NumberNaming final : public MemoNaming {
 public:
  explicit NumberNaming(std::u16string prefix = {}) : prefix_(std::move(prefix)) {}
  void Paths(int32_t number, std::string_view, std::string_view, std::u16string& path,
             std::u16string& fallback) const override {
    path = prefix_ + Name(number);
    fallback.clear();
  }

 private:
  const std::u16string prefix_;
};

// Many small memos (more than the pipeline holds at once), one of 5 MiB
// written in pieces (more than its blocks), one not created, one that cannot
// be written, one that cannot be named, and one discarded.
TEST(MemoPipelineTest, MemosGoInOrderWithTheirBytesAndAreCountedOnce) {
  for (const bool threads : {false, true}) {
    RecordingFileSystem fileSystem;
    fileSystem.refused = Name(3);
    fileSystem.unwritable = Name(5);
    fileSystem.unclosable = Name(6);
    constexpr int kMemos = 300;
    constexpr int kLarge = 7, kDiscarded = 9;
    std::map<std::u16string, std::string> expected;
    std::vector<std::u16string> creates, closes;
    std::set<std::u16string> drops;
    MemoPipeline::Tally tally;
    {
      const NumberNaming naming;
      MemoPipeline pipeline(fileSystem, threads ? 3 : 0);
      for (int memo = 0; memo < kMemos; ++memo) {
        const std::u16string path = Name(memo);
        pipeline.Begin(naming, memo, "", "");
        std::string text;
        const int lines = memo == kLarge ? 5 * 1024 : memo % 4;
        for (int line = 0; line < lines; ++line) {
          const std::string piece =
              memo == kLarge ? std::string(1023, static_cast<char>('a' + line % 26)) + "\n"
                             : "line " + std::to_string(line) + "\r\n";
          pipeline.Write(piece);
          text += piece;
        }
        creates.push_back(u"create " + path);
        if (memo == kDiscarded) {
          pipeline.Discard();
          drops.insert(u"drop " + path);
          continue;
        }
        pipeline.End();
        if (memo == 3) continue;
        if (memo == 5) {
          drops.insert(u"drop " + path);
          continue;
        }
        closes.push_back(u"close " + path);
        if (memo != 6) expected[path] = text;
      }
      tally = pipeline.Settle();
      EXPECT_EQ(tally.written, kMemos - 4) << threads;
      EXPECT_EQ(tally.failed, 4) << threads;
      // Settled, the pipeline takes more, named as the next slot's, and the
      // count goes on.
      const NumberNaming nextSlot(u"next-");
      pipeline.Begin(nextSlot, kMemos, "", "");
      pipeline.Write("x");
      pipeline.End();
      expected[u"next-" + Name(kMemos)] = "x";
      creates.push_back(u"create next-" + Name(kMemos));
      closes.push_back(u"close next-" + Name(kMemos));
      tally = pipeline.Settle();
    }
    EXPECT_EQ(tally.written, kMemos - 3) << threads;
    EXPECT_EQ(tally.failed, 4) << threads;
    std::vector<std::u16string> created = fileSystem.Events(u"create ");
    std::vector<std::u16string> closed = fileSystem.Events(u"close ");
    if (threads) {
      for (std::vector<std::u16string>* events : {&created, &creates, &closed, &closes}) {
        std::sort(events->begin(), events->end());
      }
    }
    EXPECT_EQ(created, creates) << threads;
    EXPECT_EQ(closed, closes) << threads;
    const std::vector<std::u16string> dropped = fileSystem.Events(u"drop ");
    EXPECT_EQ(std::set<std::u16string>(dropped.begin(), dropped.end()), drops) << threads;
    EXPECT_EQ(dropped.size(), drops.size()) << threads;
    EXPECT_EQ(fileSystem.Named(), expected) << threads;
    // Each memo on its way is one open file; at once, only the one being
    // written.
    EXPECT_LE(fileSystem.MostOpen(), threads ? 64 : 1);
  }
}

// Ended on the way, the pipeline names no memo after the end and none after
// a memo it left without a name, whichever decision the end comes at: the
// memos named are the first ones.
TEST(MemoPipelineTest, AnEndKeepsTheFirstMemosWithNoGap) {
  constexpr int kMemos = 300;
  for (const unsigned threads : {0U, 3U, 6U}) {
    for (const int endAt : {1, 2, 5, 12, 30}) {
      RecordingFileSystem fileSystem;
      fileSystem.endAtDecision = endAt;
      MemoPipeline::Tally tally;
      {
        const NumberNaming naming;
        MemoPipeline pipeline(fileSystem, threads);
        for (int memo = 0; memo < kMemos; ++memo) {
          pipeline.Begin(naming, memo, "", "");
          pipeline.Write(std::string(static_cast<size_t>(memo % 7 * 3000), 'x'));
          pipeline.End();
        }
        tally = pipeline.Settle();
      }
      const std::string trace = std::to_string(threads) + " " + std::to_string(endAt);
      const std::map<std::u16string, std::string> named = fileSystem.Named();
      for (int memo = 0; memo < static_cast<int>(named.size()); ++memo) {
        EXPECT_EQ(named.count(Name(memo)), 1U) << trace << " " << memo;
      }
      EXPECT_LT(named.size(), static_cast<size_t>(kMemos)) << trace;
      EXPECT_EQ(tally.written, static_cast<int>(named.size())) << trace;
      EXPECT_EQ(tally.written + tally.failed, kMemos) << trace;
    }
  }
}

// Short of descriptors, a create waits for the memos before it to close
// and tries again; only a memo with none before it on its way fails, and
// then fewer memos are let on their way. No more memos are on their way
// than the file system says it can hold.
TEST(MemoPipelineTest, AMemoShortOfDescriptorsWaitsForTheOnesBeforeIt) {
  struct Case {
    unsigned threads;
    int descriptors;
    size_t atOnce;
    int written;  // -1: some may fail
    int mostOpen;
  };
  const Case cases[] = {
      {3, 2, 2, 200, 2}, {3, -1, 5, 200, 5}, {3, 0, kMaxMemosInFlight, 0, 0},
      {0, 0, 1, 0, 0},   {0, 1, 1, 200, 1},  {3, 3, kMaxMemosInFlight, -1, 3},
  };
  for (const Case& c : cases) {
    RecordingFileSystem fileSystem;
    fileSystem.descriptors = c.descriptors;
    fileSystem.atOnce = c.atOnce;
    const NumberNaming naming;
    MemoPipeline pipeline(fileSystem, c.threads);
    for (int memo = 0; memo < 200; ++memo) {
      pipeline.Begin(naming, memo, "", "");
      pipeline.Write(std::string(static_cast<size_t>(memo * 97 % 40000), 'x'));
      pipeline.End();
    }
    const MemoPipeline::Tally tally = pipeline.Settle();
    const std::string trace = std::to_string(c.threads) + " " + std::to_string(c.descriptors);
    if (c.written >= 0) {
      EXPECT_EQ(tally.written, c.written) << trace;
    } else {
      // Those first on their way may fail; once fewer go, none does.
      EXPECT_GE(tally.written, 200 - static_cast<int>(kMaxMemosInFlight)) << trace;
    }
    EXPECT_EQ(tally.written + tally.failed, 200) << trace;
    EXPECT_LE(fileSystem.MostOpen(), c.mostOpen) << trace;
    EXPECT_EQ(fileSystem.Named().size(), static_cast<size_t>(tally.written)) << trace;
  }
}

// A memo still begun when the pipeline goes is dropped, as a writer that was
// never closed is, and nothing waits for it.
TEST(MemoPipelineTest, AMemoLeftBegunIsDropped) {
  for (const bool threads : {false, true}) {
    RecordingFileSystem fileSystem;
    {
      const NumberNaming naming;
      MemoPipeline pipeline(fileSystem, threads ? 3 : 0);
      pipeline.Begin(naming, 0, "", "");
      pipeline.End();
      pipeline.Begin(naming, 1, "", "");
      pipeline.Write("part");
    }
    std::vector<std::u16string> created = fileSystem.Events(u"create ");
    std::sort(created.begin(), created.end());
    EXPECT_EQ(created, (std::vector<std::u16string>{u"create " + Name(0), u"create " + Name(1)}))
        << threads;
    EXPECT_EQ(fileSystem.Events(u"close "), std::vector<std::u16string>{u"close " + Name(0)})
        << threads;
    EXPECT_EQ(fileSystem.Events(u"drop "), std::vector<std::u16string>{u"drop " + Name(1)})
        << threads;
  }
}

}  // namespace
}  // namespace boxferry
