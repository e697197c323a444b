// The settings dialog's handlers and the start-up settings, on an in-memory
// registry and settings file; the conversion run on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "store/file_system.h"
#include "fake_profile.h"
#include "fake_registry.h"
#include "home_folders.h"
#include "text/codepage.h"
#include "ui/app.h"
#include "ui/background_run.h"
#include "ui/option_model.h"

namespace boxferry {
namespace {

// Calls the settings handlers directly on an App built over fakes, then compares three places: the
// settings in memory, the dialog's fields and the list of profile writes. The fixture is rebuilt
// for each test, so a test seeds just the keys it needs. The later tests run the conversion on
// mailbox files, once by a plain call and once through BackgroundRun, and compare messages and
// memo files. The last one blocks the run inside a file creation, so that the stop request lands
// at a known point.
class UiModelTest : public ::testing::Test {
 protected:
  testing::FakeRegistry registry;
  testing::FakeProfile profile;
  // Must stay below registry and profile: members are constructed in declaration order, and app is
  // built from both. Tests change the fakes afterwards and expect the handlers to see it.
  App app{SystemCodePage(), registry, profile, SystemFileSystem()};

  void SetUp() override {
    registry.SetHomeDir(u"C:\\Becky\\");
    registry.SetHomePath(u"D:\\infoCarry");
  }
};

TEST_F(UiModelTest, StartupTakesRegistryFoldersThenTheFile) {
  // A value other than 40, so the check below proves that loading sets the width.
  app.settings.titleWidth = 0;
  // The outer blanks are trimmed on reading. APPATH0 has no key, so that folder stays as the
  // registry gave it.
  profile.keys[{u"PATH", u"APPATH1"}] = u" E:\\ic\\ ";
  // One digit per option, '0' read as 0 and '1' as -1: the first digit gives hdDate 0, the second
  // hdTime -1.
  profile.keys[{u"CONVERT", u"TITLE"}] = u"0101";
  LoadStartupSettings(app);
  EXPECT_EQ(app.settings.titleWidth, 40);
  EXPECT_EQ(app.settings.appPath[0], u"C:\\Becky\\");
  EXPECT_EQ(app.settings.appPath[1], u"E:\\ic\\");
  EXPECT_EQ(app.settings.options.hdDate, 0);
  EXPECT_EQ(app.settings.options.hdTime, -1);
  EXPECT_TRUE(profile.writes.empty());
}

TEST_F(UiModelTest, OpeningShowsFoldersInMemoryAndOptionsAsStored) {
  app.settings.appPath = {u"X:\\picked\\", u"Y:\\"};
  app.settings.options.hdDate = 0;
  profile.keys[{u"PATH", u"APPATH0"}] = u"C:\\stored\\";
  profile.keys[{u"CONVERT", u"TITLE"}] = u"1110";
  profile.keys[{u"CONVERT", u"DETAIL"}] = u"01";
  const OptionFields fields = OpenOptionFields(app);
  EXPECT_EQ(fields.txtPath[0], u"X:\\picked\\");
  EXPECT_EQ(fields.txtPath[1], u"Y:\\");
  EXPECT_EQ(app.settings.appPath[0], u"X:\\picked\\");
  EXPECT_EQ(fields.checks.hdDate, -1);
  EXPECT_EQ(fields.checks.hdSpc, 0);
  EXPECT_EQ(fields.checks.dtAnk, 0);
  EXPECT_EQ(fields.checks.dtSpc, -1);
  // Opening also replaces the options in memory, here hdDate 0 by the stored -1, before OK is
  // pressed.
  EXPECT_EQ(app.settings.options.hdDate, -1);
  EXPECT_EQ(app.settings.options.hdSpc, 0);
  EXPECT_TRUE(profile.writes.empty());
}

TEST_F(UiModelTest, OkWritesTheFiveKeysInOrderAndReadsThemBack) {
  app.settings.appPath = {u"C:\\before\\", u"D:\\before\\"};
  OptionFields fields;
  fields.txtPath = {u"  C:\\Mail  ", u""};
  // Four title flags, two detail flags, then decode. With -1 written as '1', they become 1000, 01
  // and 1.
  fields.checks = {-1, 0, 0, 0, 0, -1, -1};
  EXPECT_TRUE(SaveOptionFields(app, fields));
  EXPECT_EQ(profile.writes, (std::vector<std::u16string>{
                                u"PATH/APPATH0=C:\\Mail", u"PATH/APPATH1=", u"CONVERT/TITLE=1000",
                                u"CONVERT/DETAIL=01", u"CONVERT/DECODE=1"}));
  EXPECT_EQ(app.settings.appPath[0], u"C:\\Mail");
  EXPECT_EQ(app.settings.appPath[1], u"D:\\before\\");  // an empty folder keeps its value
  EXPECT_EQ(app.settings.options.hdDate, -1);
  EXPECT_EQ(app.settings.options.hdTime, 0);
  EXPECT_EQ(app.settings.options.dtAnk, 0);
  EXPECT_EQ(app.settings.options.dtSpc, -1);
  EXPECT_EQ(app.settings.options.decode, -1);
}

TEST_F(UiModelTest, ChoosingAFolderSetsItAtOnceWithOneFinalBackslash) {
  struct Case {
    std::u16string picked;
    std::u16string expected;  // the folder afterwards, in memory and in the box
  };
  // A blank pick changes nothing. In the last case the leading blank goes, but the trailing one
  // stays because the added backslash now follows it.
  const Case cases[] = {
      {u"C:\\Mail", u"C:\\Mail\\"},
      {u"C:\\", u"C:\\"},
      {u"C:\\Mail\\", u"C:\\Mail\\"},
      {u"", u"old"},
      {u"   ", u"old"},
      {u" C:\\x ", u"C:\\x \\"},  // the backslash goes after the text as picked
  };
  for (const Case& c : cases) {
    for (int index : {0, 1}) {
      SCOPED_TRACE(std::string(c.picked.begin(), c.picked.end()) + " index " +
                   std::to_string(index));
      const size_t i = static_cast<size_t>(index);
      const size_t other = 1 - i;
      app.settings.appPath = {u"old", u"old"};
      OptionFields fields;
      fields.txtPath = {u"old", u"old"};
      ChooseFolder(app, fields, index, c.picked);
      EXPECT_EQ(app.settings.appPath[i], c.expected);
      EXPECT_EQ(fields.txtPath[i], c.expected);
      EXPECT_EQ(app.settings.appPath[other], u"old");
      EXPECT_EQ(fields.txtPath[other], u"old");
    }
  }
  EXPECT_TRUE(profile.writes.empty());
}

TEST_F(UiModelTest, ResetTakesTheRegistryFoldersAsReturned) {
  OptionFields fields;
  fields.txtPath = {u"typed", u"typed"};
  ResetFolders(app, fields);
  EXPECT_EQ(fields.txtPath[0], u"C:\\Becky\\");
  EXPECT_EQ(fields.txtPath[1], u"D:\\infoCarry\\");
  EXPECT_EQ(app.settings.appPath, fields.txtPath);

  // Unlike a blank pick, missing registry values do overwrite the folders: the first becomes
  // empty, the second a lone backslash.
  registry.values.clear();
  ResetFolders(app, fields);
  EXPECT_EQ(fields.txtPath[0], u"");
  EXPECT_EQ(fields.txtPath[1], u"\\");
  EXPECT_EQ(app.settings.appPath, fields.txtPath);
  EXPECT_TRUE(profile.writes.empty());
}

// A settings file that cannot be written: OK says so, and the current
// settings keep what they had, as nothing was stored to read back.
TEST_F(UiModelTest, OkThatCannotWriteKeepsTheCurrentSettings) {
  app.settings.appPath = {u"C:\\before\\", u"D:\\before\\"};
  app.settings.options.hdDate = 0;
  // Stored flags and dialog flags both differ from hdDate 0 in memory, so taking either after the
  // failed write would show.
  profile.keys[{u"CONVERT", u"TITLE"}] = u"1111";
  profile.refusing = true;
  OptionFields fields;
  fields.txtPath = {u"C:\\Mail\\", u"E:\\ic\\"};
  fields.checks = {-1, -1, -1, -1, -1, -1, -1};
  EXPECT_FALSE(SaveOptionFields(app, fields));
  EXPECT_EQ(app.settings.appPath[0], u"C:\\before\\");
  EXPECT_EQ(app.settings.appPath[1], u"D:\\before\\");
  EXPECT_EQ(app.settings.options.hdDate, 0);
  EXPECT_TRUE(profile.writes.empty());
}

// ---- the run on its own thread ---------------------------------------------

using testing::Crlf;

class BackgroundRunTest : public testing::HomeFoldersFixture {
 protected:
  // Maps slot to file name to content. A slot without a folder gets no entry, so comparing two
  // results also compares which slots were written.
  std::map<int, std::map<std::u16string, std::string>> Memos() const {
    std::map<int, std::map<std::u16string, std::string>> memos;
    for (int slot = 1; slot <= 10; ++slot) {
      if (std::filesystem::exists(Destination(slot))) memos[slot] = Listing(Destination(slot));
    }
    return memos;
  }
};

// The run gives the same memos and the same message on its own thread as
// here, whatever the options.
TEST_F(BackgroundRunTest, WritesWhatTheRunWritesHere) {
  WriteMailbox(1, Crlf({"Date: 18 Aug 2000 05:47:32 +0900", "Subject: \x82\x60\x82\x61 one", "",
                        "  \x82\x60\x81\x40line  ", "", "", "b", ".", "Subject: two", "", "."}));
  WriteMailbox(3, Crlf({"Subject: =?ISO-2022-JP?B?GyRCJEgkJhsoQg==?=", "", "c", "."}));
  for (const int16_t flag : {int16_t{0}, int16_t{-1}}) {
    UseSettings(testing::WithOptions(flag));
    settings_.options.decode = flag;
    std::u16string here;
    // The callback copies the text, so the view need not outlive the call; if called again, the
    // last text wins.
    RunConversion({settings_, SystemCodePage(), SystemFileSystem()},
                  [&](std::u16string_view text, std::u16string_view) { here = text; });
    const auto memosHere = Memos();
    // Without this, two runs that wrote nothing would compare as equal.
    ASSERT_EQ(memosHere.size(), 2u);
    // Clears the first run's memos, so those found later come from the second run.
    std::filesystem::remove_all(folder_ / "infocarry");
    std::filesystem::create_directories(folder_ / "infocarry");

    // Declared before run, so it outlives the object whose callback increments it.
    std::atomic<int> ended = 0;
    BackgroundRun run(settings_, SystemCodePage(), SystemFileSystem(), [&] { ++ended; });
    EXPECT_EQ(run.Finish(), here);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Memos(), memosHere) << "options " << flag;
    EXPECT_EQ(run.Latest().slot, 3);
    // Counts the latest slot alone: mailbox 1 held two mails and mailbox 3 one, and the result is
    // 1, not 3.
    EXPECT_EQ(run.Latest().memosWritten, 1);
  }
}

// Opened once, waited for by any thread. (A mutex and a condition: a wait
// on std::latch of GCC 12's library for Windows now and then never woke up
// under Wine.)
class Gate {
 public:
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a gate opened before the wait began as well as spurious wake-ups. As
    // open_ is never reset, later waits return at once.
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Holds the run in its first memo's creation until the test lets it go.
class HeldFileSystem final : public FileSystem {
 public:
  Gate reached;
  Gate released;

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    return system_.OpenForReading(path);
  }
  bool CreateFolder(const std::u16string& path) override { return system_.CreateFolder(path); }
  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    return system_.DeleteTxtFiles(folder);
  }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    // Blocks the first creation alone. The test must open released, or the run stays here and
    // Finish cannot return. held_ has no lock, so creations must come from one thread at a time.
    if (!held_) {
      held_ = true;
      reached.Open();
      released.Wait();
    }
    return system_.CreateForWriting(path);
  }
  bool IsMissing(const std::u16string& path) override { return system_.IsMissing(path); }

 private:
  FileSystem& system_ = SystemFileSystem();
  bool held_ = false;
};

// A stop asked for while a memo is being written ends the run after that
// memo; the next slot is not begun.
TEST_F(BackgroundRunTest, StopsAfterTheMemoInProgress) {
  WriteMailbox(1, Crlf({"Subject: one", "", "a", ".", "Subject: two", "", "b", "."}));
  WriteMailbox(2, Crlf({"Subject: three", "", "c", "."}));
  // Declared before run, which uses it, so it is destroyed after it.
  HeldFileSystem fileSystem;
  BackgroundRun run(settings_, SystemCodePage(), fileSystem, [] {});
  fileSystem.reached.Wait();
  // Has to fall between the two gates: earlier, the run might not have begun a memo; after the
  // release, it might already be past the first one.
  run.Stop();
  fileSystem.released.Open();
  EXPECT_EQ(run.Finish(), std::u16string(kCompletionText) +
                              u"\n作成したメモ: 1 件\n\n中止した位置: Becky1 のメモ 1 件の後");
  // The title "001 one" is 7 characters, padded with 33 blanks to 40. Mail two is absent, although
  // it is in the same mailbox.
  EXPECT_EQ(Listing(Destination(1)),
            (std::map<std::u16string, std::string>{
                {u"001 one" + std::u16string(33, u' ') + u".txt", Crlf({"a"})}}));
  EXPECT_FALSE(std::filesystem::exists(Destination(2)));
}

}  // namespace
}  // namespace boxferry
