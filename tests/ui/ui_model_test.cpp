// The settings dialog's handlers and the start-up settings, on an in-memory
// registry and settings file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "conversion/file_system.h"
#include "fake_profile.h"
#include "fake_registry.h"
#include "text/codepage.h"
#include "ui/app.h"
#include "ui/option_model.h"

namespace boxferry {
namespace {

class UiModelTest : public ::testing::Test {
 protected:
  testing::FakeRegistry registry;
  testing::FakeProfile profile;
  App app{SystemCodePage(), registry, profile, SystemFileSystem()};

  void SetUp() override {
    registry.SetHomeDir(u"C:\\Becky\\");
    registry.SetHomePath(u"D:\\infoCarry");
  }
};

TEST_F(UiModelTest, StartupTakesRegistryFoldersThenTheFile) {
  app.settings.titleWidth = 0;
  profile.keys[{u"PATH", u"APPATH1"}] = u" E:\\ic\\ ";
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
  EXPECT_EQ(app.settings.options.hdDate, -1);
  EXPECT_EQ(app.settings.options.hdSpc, 0);
  EXPECT_TRUE(profile.writes.empty());
}

TEST_F(UiModelTest, OkWritesTheFiveKeysInOrderAndReadsThemBack) {
  app.settings.appPath = {u"C:\\before\\", u"D:\\before\\"};
  OptionFields fields;
  fields.txtPath = {u"  C:\\Mail  ", u""};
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

}  // namespace
}  // namespace boxferry
