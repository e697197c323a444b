// boxferry-convert as a process that is ended before its time: whatever
// moment it is killed or interrupted at, infoCarry Manager finds only whole
// memos, and the next run leaves the folder as a run to the end does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "store/file_system.h"
#include "store/txt_name.h"
#include "test_folder.h"

#ifdef BOXFERRY_NO_TMPFILE_SHIM
#include <cstdlib>

#include "saved_variable.h"
#endif

namespace boxferry {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Memos of a folder: name -> content, and the names of anything else.
struct Folder {
  std::map<std::string, std::string> memos;
  std::vector<std::string> others;
};

Folder Read(const fs::path& folder) {
  Folder read;
  if (!fs::exists(folder)) return read;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (EndsWithTxt(std::string_view(name))) {
      read.memos[name] = testing::ReadBytes(entry.path());
    } else {
      read.others.push_back(name);
    }
  }
  return read;
}

// A slot of 300 messages whose memos are of many sizes, up to a few MiB.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(becky_ / "User0");
    std::mt19937 random(19);
    std::string mailbox;
    for (int message = 1; message <= 300; ++message) {
      mailbox += "Subject: m" + std::to_string(message) + "\r\n\r\n";
      const int lines = static_cast<int>(random() % 4000);
      const std::string line = std::string(60, static_cast<char>('a' + message % 26)) + "\r\n";
      for (int i = 0; i < lines; ++i) mailbox += line;
      mailbox += ".\r\n";
    }
    testing::WriteBytes(becky_ / "User0" / "InBox.mbx", mailbox);
    const auto start = Clock::now();
    ASSERT_EQ(Run(reference_), 0);
    duration_ = Clock::now() - start;
    whole_ = Read(reference_ / "Becky1");
    ASSERT_EQ(whole_.memos.size(), 300u);
  }

  std::vector<std::string> Arguments(const fs::path& infoCarry) const {
    return {"--becky", becky_.string(), "--infocarry", infoCarry.string(), "--title", "0000"};
  }

  int Run(const fs::path& infoCarry) const {
    fs::create_directories(infoCarry);
    testing::ChildProcess run(BOXFERRY_CONVERT, Arguments(infoCarry), folder_ / "output");
    EXPECT_TRUE(run.Started());
    return run.Wait();
  }

  // Every memo in the folder is whole, and of the others at most one is a
  // temporary file of a memo.
  void ExpectOnlyWholeMemos(const fs::path& infoCarry, size_t temporaries) const {
    const Folder found = Read(infoCarry / "Becky1");
    for (const auto& [name, content] : found.memos) {
      ASSERT_TRUE(whole_.memos.contains(name)) << name;
      EXPECT_EQ(content.size(), whole_.memos.at(name).size()) << name << " is cut";
      EXPECT_TRUE(content == whole_.memos.at(name)) << name;
    }
    EXPECT_LE(found.others.size(), temporaries);
    for (const std::string& other : found.others) {
      EXPECT_TRUE(IsTemporaryName(std::string_view(other))) << other;
    }
  }

  void ExpectWhole(const fs::path& infoCarry) const {
    const Folder found = Read(infoCarry / "Becky1");
    EXPECT_TRUE(found.memos == whole_.memos);
    EXPECT_TRUE(found.others.empty()) << found.others.front();
  }

  Clock::duration RandomMoment(std::mt19937& random) const {
    return std::chrono::duration_cast<Clock::duration>(duration_ * (random() % 1000) / 1000);
  }

  testing::TestFolder folder_;
  const fs::path becky_ = folder_ / "becky";
  const fs::path reference_ = folder_ / "reference";
  Clock::duration duration_{};
  Folder whole_;
};

// Killed, a run cannot clean up: it leaves at most the temporary file of
// the memo it was writing, which the next run deletes.
TEST_F(RunTest, KilledAtAnyMomentLeavesOnlyWholeMemos) {
  std::mt19937 random(std::random_device{}());
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    const fs::path infoCarry = folder_ / ("killed" + std::to_string(trial));
    fs::create_directories(infoCarry);
    {
      testing::ChildProcess run(BOXFERRY_CONVERT, Arguments(infoCarry), folder_ / "output");
      ASSERT_TRUE(run.Started());
      std::this_thread::sleep_for(RandomMoment(random));
      run.Kill();
      run.Wait();
    }
    ExpectOnlyWholeMemos(infoCarry, 1);
    EXPECT_EQ(Run(infoCarry), 0);
    ExpectWhole(infoCarry);
  }
}

#ifdef BOXFERRY_NO_TMPFILE_SHIM
// While it stands, the programs started get a host without unnamed files.
class WithoutUnnamedFiles {
 public:
  WithoutUnnamedFiles() {
    setenv("LD_PRELOAD", BOXFERRY_NO_TMPFILE_SHIM, 1);
    // The sanitizers' runtime would otherwise insist on coming first.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string more = options ? std::string(options) + ":" : std::string();
    setenv("ASAN_OPTIONS", (more + "verify_asan_link_order=0").c_str(), 1);
  }

 private:
  testing::SavedVariable preload_{"LD_PRELOAD"}, asan_{"ASAN_OPTIONS"};
};
#endif

// Interrupted, a run ends as the signal ends a program and leaves the memos
// named before it, numbered from 1 without a gap, each whole, and no
// temporary file: also where the host has no unnamed files, so that every
// memo is written under a temporary name first.
TEST_F(RunTest, InterruptedAtAnyMomentLeavesTheMemosBeforeItAndNoTemporary) {
  const std::vector<int> signals = testing::ChildProcess::InterruptSignals();
  if (signals.empty()) GTEST_SKIP() << "no signals here";
  struct Host {
    const char* name;
    bool unnamedFiles;
    int trials;
  };
  std::vector<Host> hosts = {{"unnamed files", true, 6}};
#ifdef BOXFERRY_NO_TMPFILE_SHIM
  hosts.push_back({"no unnamed files", false, 20});
#endif
  std::mt19937 random(std::random_device{}());
  int folder = 0;
  for (const Host& host : hosts) {
#ifdef BOXFERRY_NO_TMPFILE_SHIM
    std::optional<WithoutUnnamedFiles> without;
    if (!host.unnamedFiles) without.emplace();
#endif
    for (int trial = 0; trial < host.trials; ++trial) {
      const int signal = signals[static_cast<size_t>(trial) % signals.size()];
      SCOPED_TRACE(std::string(host.name) + ", signal " + std::to_string(signal));
      const fs::path infoCarry = folder_ / ("interrupted" + std::to_string(++folder));
      fs::create_directories(infoCarry);
      testing::ChildProcess run(BOXFERRY_CONVERT, Arguments(infoCarry), folder_ / "output");
      ASSERT_TRUE(run.Started());
      std::this_thread::sleep_for(RandomMoment(random));
      run.Signal(signal);
      const int status = run.Wait();
      // A run may have ended before the signal came.
      if (status != 0) {
        EXPECT_EQ(status, 128 + signal);
      }
      ExpectOnlyWholeMemos(infoCarry, 0);
      const Folder found = Read(infoCarry / "Becky1");
      auto first = whole_.memos.begin();
      for (const auto& [name, content] : found.memos) {
        EXPECT_EQ(name, first->first) << "memos are missing before " << name;
        ++first;
      }
    }
  }
}

// With descriptors scarce, the run still writes every memo.
TEST_F(RunTest, FewDescriptorsLoseNoMemo) {
  if (testing::ChildProcess::InterruptSignals().empty()) GTEST_SKIP() << "no ulimit here";
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' runtime opens pipes of its own to look at memory, and
  // takes a memory it cannot look at for a fault.
  const char* const limits[] = {"16"};
#else
  const char* const limits[] = {"8", "16"};
#endif
  for (const char* limit : limits) {
    SCOPED_TRACE(limit);
    const fs::path infoCarry = folder_ / (std::string("descriptors") + limit);
    fs::create_directories(infoCarry);
    std::vector<std::string> arguments = {
        "-c", std::string("ulimit -n ") + limit + " && exec \"$0\" \"$@\"", BOXFERRY_CONVERT};
    for (const std::string& argument : Arguments(infoCarry)) arguments.push_back(argument);
    testing::ChildProcess run("/bin/sh", arguments, folder_ / "output");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(), 0) << testing::ReadBytes(folder_ / "output");
    ExpectWhole(infoCarry);
  }
}

// Two runs into one folder started together: one refuses, and the folder
// holds the memos of the other.
TEST_F(RunTest, OfTwoRunsStartedTogetherOneRefuses) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    const fs::path infoCarry = folder_ / ("together" + std::to_string(trial));
    fs::create_directories(infoCarry);
    testing::ChildProcess first(BOXFERRY_CONVERT, Arguments(infoCarry), folder_ / "first");
    testing::ChildProcess second(BOXFERRY_CONVERT, Arguments(infoCarry), folder_ / "second");
    const int statuses[] = {first.Wait(), second.Wait()};
    EXPECT_EQ(statuses[0] + statuses[1], 1) << statuses[0] << ", " << statuses[1];
    const std::string refusal = testing::ReadBytes(folder_ / (statuses[0] ? "first" : "second"));
    // In the words of the user's language: English, or Japanese (the Windows
    // build's in code page 932, 別の変換処理が).
    const bool refused =
        refusal.find("another run is converting into the infoCarry Manager home folder") !=
            std::string::npos ||
        refusal.find("別の変換処理が") != std::string::npos ||
        refusal.find("\x95\xca\x82\xcc\x95\xcf\x8a\xb7\x8f\x88\x97\x9d\x82\xaa") !=
            std::string::npos;
    EXPECT_TRUE(refused) << refusal;
    ExpectWhole(infoCarry);
  }
}

// A run refused by the lock of another changes nothing; the lock is not a
// memo, and lies outside the memo folders.
TEST_F(RunTest, ARefusedRunChangesNothing) {
  const fs::path infoCarry = folder_ / "held";
  fs::create_directories(infoCarry / "Becky1");
  testing::WriteBytes(infoCarry / "Becky1" / "old.txt", "old memo");
  const RunLockResult held = SystemFileSystem().LockRuns(infoCarry.u16string() + u"\\");
  ASSERT_EQ(held.state, RunLockResult::State::kHeld);
  EXPECT_EQ(Run(infoCarry), 1);
  const Folder found = Read(infoCarry / "Becky1");
  EXPECT_EQ(found.memos, (std::map<std::string, std::string>{{"old.txt", "old memo"}}));
  EXPECT_TRUE(found.others.empty());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(infoCarry)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Becky1", "~boxferry.lock"}));
}

}  // namespace
}  // namespace boxferry
