// The default folders, LoadSettings and the settings file writer.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "fake_profile.h"
#include "fake_registry.h"
#include "test_folder.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

using testing::FakeProfile;
using testing::FakeRegistry;

// Checks where the folders and conversion options come from, how stored text is read into them and
// how they are written back. Most tests use a fake registry and a fake profile, a map by section
// and key that also records its writes in order; the last one goes through a real file. An option
// read as on is -1 and off is 0. Flags lists six options in the order of the stored digits, four
// of TITLE and then two of DETAIL, while decode is checked separately.
std::vector<int> Flags(const ConvertOptions& o) {
  return {o.hdDate, o.hdTime, o.hdAnk, o.hdSpc, o.dtAnk, o.dtSpc};
}
std::vector<int> Flags(const CurrentSettings& s) { return Flags(s.options); }

TEST(DefaultFolders, ComeFromTheRegistryValuesOfBothPrograms) {
  FakeRegistry registry;
  EXPECT_EQ(GetBeckyHomeDir(registry), u"");
  // A backslash is added to the home path whatever it holds: an empty one gives a lone backslash,
  // and one that already ends in a backslash gets a second. The other folder is returned as
  // stored.
  EXPECT_EQ(GetInfoCarryHomePath(registry), u"\\");
  registry.SetHomeDir(u"C:\\Becky!\\");
  registry.SetHomePath(u"C:\\infoCarry\\");
  EXPECT_EQ(GetBeckyHomeDir(registry), u"C:\\Becky!\\");
  EXPECT_EQ(GetInfoCarryHomePath(registry), u"C:\\infoCarry\\\\");
  registry.SetHomePath(u"C:\\infoCarry");
  EXPECT_EQ(GetInfoCarryHomePath(registry), u"C:\\infoCarry\\");
}

TEST(StartSettings, WithNoRegistryAndNoFileGiveTheBuiltInDefaults) {
  CurrentSettings settings;
  // Values from before, each of which StartSettings has to overwrite even though neither source
  // offers anything.
  settings.appPath = {u"stale", u"stale"};
  settings.options.hdDate = 0;
  settings.titleWidth = 7;
  const auto sources = StartSettings(settings, FakeRegistry(), FakeProfile());
  EXPECT_EQ(settings.appPath[0], u"");
  // The backslash added to the empty path; a folder made this way still counts as the default, not
  // as found in the registry.
  EXPECT_EQ(settings.appPath[1], u"\\");
  EXPECT_EQ(settings.titleWidth, 40);
  EXPECT_EQ(Flags(settings), std::vector<int>(6, -1));
  EXPECT_EQ(sources, (std::array{FolderSource::kDefault, FolderSource::kDefault}));
}

TEST(StartSettings, TheFileOverridesTheRegistryFolders) {
  FakeRegistry registry;
  registry.SetHomeDir(u"C:\\Becky!\\");
  registry.SetHomePath(u"C:\\infoCarry");
  FakeProfile profile;
  // Only the second folder is in the file, so the two folders end up with different sources.
  profile.keys[{u"PATH", u"APPATH1"}] = u" D:\\memo ";
  CurrentSettings settings;
  const auto sources = StartSettings(settings, registry, profile);
  EXPECT_EQ(settings.appPath[0], u"C:\\Becky!\\");
  EXPECT_EQ(settings.appPath[1], u"D:\\memo");
  EXPECT_EQ(sources, (std::array{FolderSource::kRegistry, FolderSource::kFile}));
  // A blank stored folder leaves the registry's in force, and says so.
  profile.keys[{u"PATH", u"APPATH0"}] = u"  ";
  // The registry no longer has the second folder, but the file still does, so its source stays the
  // file.
  registry.SetHomePath(u"");
  EXPECT_EQ(StartSettings(settings, registry, profile),
            (std::array{FolderSource::kRegistry, FolderSource::kFile}));
  // With the file empty as well, the second folder falls back to the default, while the first
  // still comes from the registry.
  profile.keys.clear();
  EXPECT_EQ(StartSettings(settings, registry, profile),
            (std::array{FolderSource::kRegistry, FolderSource::kDefault}));
}

// nullopt leaves the key out of the file, unlike an empty string; flags are in the order of Flags.
struct OptionCase {
  std::optional<std::u16string> title;
  std::optional<std::u16string> detail;
  std::vector<int> flags;
};

TEST(LoadSettings, OnlyTheDigitZeroTurnsAnOptionOff) {
  // Each position stands for one option, and only a 0 there turns it off: TITLE 0101 gives 0, -1,
  // 0, -1. Missing positions count as on, so "0" turns off just the first, and digits beyond the
  // last are ignored. Outer spaces are trimmed, but a tab is not and takes up a position: a tab
  // and 000 leave the first option on.
  const std::vector<OptionCase> cases = {
      {std::nullopt, std::nullopt, {-1, -1, -1, -1, -1, -1}},
      {u"0101", u"10", {0, -1, 0, -1, -1, 0}},
      {u"0", u"0", {0, -1, -1, -1, 0, -1}},
      {u" 0000 ", u" 00 ", {0, 0, 0, 0, 0, 0}},
      {u"00000", u"000", {0, 0, 0, 0, 0, 0}},
      {u"0a0b", u"01", {0, -1, 0, -1, 0, -1}},
      {u"", u"   ", {-1, -1, -1, -1, -1, -1}},
      {u"1111", u"11", {-1, -1, -1, -1, -1, -1}},
      {u"\t000", u"０0", {-1, 0, 0, 0, -1, 0}},  // a tab is no space; a full-width zero no digit
      {u"\u30000000", u"x", {-1, 0, 0, 0, -1, -1}},  // nor the ideographic space
  };
  for (const OptionCase& c : cases) {
    FakeProfile profile;
    if (c.title) profile.keys[{u"CONVERT", u"TITLE"}] = *c.title;
    if (c.detail) profile.keys[{u"CONVERT", u"DETAIL"}] = *c.detail;
    CurrentSettings settings;
    // Starts with some options on and others off, so that both results have to be stored actively,
    // and the 5 has to become -1.
    settings.options.hdDate = settings.options.hdTime = settings.options.hdAnk =
        5;  // "on" values of another form
    settings.options.hdSpc = settings.options.dtAnk = settings.options.dtSpc = 0;
    // Both scopes must read the options; the second pass starts from the result of the first.
    for (LoadScope scope : {LoadScope::kFoldersAndOptions, LoadScope::kOptionsOnly}) {
      LoadSettings(settings, profile, scope);
      const std::string title = c.title ? SystemCodePage().FromUnicode(*c.title) : "(none)";
      EXPECT_EQ(Flags(settings), c.flags) << "TITLE " << title;
    }
  }
}

struct FolderCase {
  const char* what;
  std::optional<std::u16string> stored;
  std::u16string expected;
};

TEST(LoadSettings, AStoredFolderReplacesTheOneInMemoryUnlessBlank) {
  const std::vector<FolderCase> cases = {
      {"absent", std::nullopt, u"C:\\old\\"},
      {"empty", u"", u"C:\\old\\"},
      {"only spaces", u"   ", u"C:\\old\\"},
      {"trimmed", u"  D:\\Mail\\  ", u"D:\\Mail\\"},
      {"no backslash added", u"D:\\Mail", u"D:\\Mail"},
      {"a tab is kept", u"\tD:\\", u"\tD:\\"},
  };
  for (const FolderCase& c : cases) {
    // Stores one folder at a time, to show that the other is left alone.
    for (int index : {0, 1}) {
      FakeProfile profile;
      if (c.stored) profile.keys[{u"PATH", index == 0 ? u"APPATH0" : u"APPATH1"}] = *c.stored;
      // A blank or absent entry must leave this folder as it is; any other replaces it whole, with
      // outer spaces trimmed and no backslash added.
      CurrentSettings settings;
      settings.appPath = {u"C:\\old\\", u"C:\\old\\"};
      LoadSettings(settings, profile, LoadScope::kFoldersAndOptions);
      EXPECT_EQ(settings.appPath[index], c.expected) << c.what << ", APPATH" << index;
      EXPECT_EQ(settings.appPath[1 - index], u"C:\\old\\") << c.what << ", APPATH" << index;
    }
  }
}

TEST(LoadSettings, OptionsOnlyLeavesTheFoldersAlone) {
  FakeProfile profile;
  profile.keys[{u"PATH", u"APPATH0"}] = u"D:\\";
  profile.keys[{u"PATH", u"APPATH1"}] = u"E:\\";
  profile.keys[{u"CONVERT", u"TITLE"}] = u"1111";
  CurrentSettings settings;
  settings.appPath = {u"C:\\a\\", u"C:\\b\\"};
  // Off at first, so that the -1 at the end proves that the file was read although the folders
  // stayed.
  settings.options.hdDate = 0;
  LoadSettings(settings, profile, LoadScope::kOptionsOnly);
  EXPECT_EQ(settings.appPath[0], u"C:\\a\\");
  EXPECT_EQ(settings.appPath[1], u"C:\\b\\");
  EXPECT_EQ(settings.options.hdDate, -1);
}

TEST(WriteSettingsFile, WritesTheFiveKeysInOrder) {
  FakeProfile profile;
  // The first four numbers make up TITLE, the next two DETAIL and the last DECODE: -1, 0, 0, 0 is
  // written as 1000. The folders lose their outer spaces.
  WriteSettingsFile(profile, u"  C:\\Becky!\\ ", u"D:\\memo",
                    ConvertOptions{-1, 0, 0, 0, 0, -1, 0});
  EXPECT_EQ(profile.writes, (std::vector<std::u16string>{
                                u"PATH/APPATH0=C:\\Becky!\\", u"PATH/APPATH1=D:\\memo",
                                u"CONVERT/TITLE=1000", u"CONVERT/DETAIL=01", u"CONVERT/DECODE=0"}));
  profile.writes.clear();
  // Blank folders are written as empty values, not left out, and any number but 0 is written as 1,
  // here the 5.
  WriteSettingsFile(profile, u"", u" ", ConvertOptions{0, 5, 0, -1, -1, 0, -1});
  EXPECT_EQ(profile.writes,
            (std::vector<std::u16string>{u"PATH/APPATH0=", u"PATH/APPATH1=", u"CONVERT/TITLE=0101",
                                         u"CONVERT/DETAIL=10", u"CONVERT/DECODE=1"}));
}

// Decoding is off unless the file says "1": a file from before the option,
// or one edited by hand, keeps today's conversion.
TEST(LoadSettings, DecodingIsOnOnlyForAStoredOne) {
  struct Case {
    std::optional<std::u16string> stored;
    int16_t decode;
  };
  // The first character after trimming spaces decides: "10" is on and "01" is off. A tab is not
  // trimmed, and a full-width digit does not count.
  const Case cases[] = {
      {std::nullopt, 0}, {u"", 0},   {u"0", 0}, {u"1", -1},  {u" 1 ", -1},
      {u"10", -1},       {u"01", 0}, {u"x", 0}, {u"\t1", 0}, {u"１", 0},
  };
  for (const Case& c : cases) {
    FakeProfile profile;
    if (c.stored) profile.keys[{u"CONVERT", u"DECODE"}] = *c.stored;
    CurrentSettings settings;
    // Neither on nor off, so the test fails if an absent key leaves the old value in place.
    settings.options.decode = 7;
    LoadSettings(settings, profile, LoadScope::kOptionsOnly);
    EXPECT_EQ(settings.options.decode, c.decode)
        << (c.stored ? SystemCodePage().FromUnicode(*c.stored) : "(none)");
  }
}

// The settings dialog's OK on a first run: it creates the file, and the
// settings read back from it are the ones written.
TEST(WriteSettingsFile, CreatesTheFileThatLoadSettingsReadsBack) {
  testing::TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  const auto profile = MakeProfileFile(SystemCodePage(), path.u16string());
  WriteSettingsFile(*profile, u" C:\\表示\\Becky!\\ ", u"D:\\memo\\",
                    ConvertOptions{-1, 0, -1, 0, 0, -1, -1});
  std::string lines;
  // Turns each run of CR and LF into one bar, so the comparison does not depend on blank lines
  // between the sections. Line ends before any text add nothing.
  for (char c : testing::ReadBytes(path)) {
    if (c != '\r' && c != '\n') {
      lines += c;
    } else if (!lines.empty() && lines.back() != '|') {
      lines += '|';
    }
  }
  // The folder is in code page 932 bytes, with 95 5C for 表, and without the spaces around it.
  EXPECT_EQ(lines,
            "[PATH]|APPATH0=C:\\\x95\x5c\x8e\xa6\\Becky!\\|APPATH1=D:\\memo\\|[CONVERT]|"
            "TITLE=1010|DETAIL=01|DECODE=1|");
  // Starts from new settings, so the values checked below can only come from the file.
  CurrentSettings settings;
  LoadSettings(settings, *profile, LoadScope::kFoldersAndOptions);
  EXPECT_EQ(settings.appPath[0], u"C:\\表示\\Becky!\\");
  EXPECT_EQ(settings.appPath[1], u"D:\\memo\\");
  EXPECT_EQ(Flags(settings), (std::vector<int>{-1, 0, -1, 0, 0, -1}));
  EXPECT_EQ(settings.options.decode, -1);
}

}  // namespace
}  // namespace boxferry
