// The settings dialog's handlers and the start-up settings, on an in-memory
// registry and settings file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "conversion/file_system.h"
#include "text/codepage.h"
#include "ui/app.h"
#include "ui/option_model.h"
#include "../settings/fake_profile.h"

namespace boxferry {
namespace {

class MapRegistry final : public Registry {
 public:
  std::map<std::u16string, std::u16string> values;  // value name -> data
  std::u16string RegReadString(uint32_t, std::u16string_view,
                               std::u16string_view valueName) const override {
    const auto found = values.find(std::u16string(valueName));
    return found == values.end() ? u"" : found->second;
  }
};

class UiModelTest : public ::testing::Test {
 protected:
  MapRegistry registry;
  testing::FakeProfile profile;
  App app{SystemCodePage(), registry, profile, SystemFileSystem()};

  void SetUp() override {
    registry.values[u"HomeDir"] = u"C:\\Becky\\";
    registry.values[u"HomePath"] = u"D:\\infoCarry";
  }
};

TEST_F(UiModelTest, StartupTakesRegistryFoldersThenTheFile) {
  app.settings.gTitleWidth = 0;
  profile.keys[{u"PATH", u"APPATH1"}] = u" E:\\ic\\ ";
  profile.keys[{u"CONVERT", u"TITLE"}] = u"0101";
  LoadStartupSettings(app);
  EXPECT_EQ(app.settings.gTitleWidth, 40);
  EXPECT_EQ(app.settings.gAppPath[0], u"C:\\Becky\\");
  EXPECT_EQ(app.settings.gAppPath[1], u"E:\\ic\\");
  EXPECT_EQ(app.settings.gHdDate, 0);
  EXPECT_EQ(app.settings.gHdTime, -1);
  EXPECT_EQ(app.boxes.chkHdSpc, 1);
  EXPECT_TRUE(profile.writes.empty());
}

TEST_F(UiModelTest, OpeningShowsFoldersInMemoryAndOptionsAsStored) {
  app.settings.gAppPath = {u"X:\\picked\\", u"Y:\\"};
  app.settings.gHdDate = 0;
  profile.keys[{u"PATH", u"APPATH0"}] = u"C:\\stored\\";
  profile.keys[{u"CONVERT", u"TITLE"}] = u"1110";
  profile.keys[{u"CONVERT", u"DETAIL"}] = u"01";
  const OptionFields fields = OpenOptionFields(app);
  EXPECT_EQ(fields.txtPath[0], u"X:\\picked\\");
  EXPECT_EQ(fields.txtPath[1], u"Y:\\");
  EXPECT_EQ(app.settings.gAppPath[0], u"X:\\picked\\");
  EXPECT_EQ(fields.boxes.chkHdDate, 1);
  EXPECT_EQ(fields.boxes.chkHdSpc, 0);
  EXPECT_EQ(fields.boxes.chkDtAnk, 0);
  EXPECT_EQ(fields.boxes.chkDtSpc, 1);
  EXPECT_EQ(app.settings.gHdDate, -1);
  EXPECT_EQ(app.settings.gHdSpc, 0);
  EXPECT_TRUE(profile.writes.empty());
}

TEST_F(UiModelTest, OkWritesTheFourKeysInOrderAndReadsThemBack) {
  app.settings.gAppPath = {u"C:\\before\\", u"D:\\before\\"};
  OptionFields fields;
  fields.txtPath = {u"  C:\\Mail  ", u""};
  fields.boxes = {1, 0, 0, 0, 0, 1};
  ClickOk(app, fields);
  EXPECT_EQ(profile.writes,
            (std::vector<std::u16string>{u"PATH/APPATH0=C:\\Mail", u"PATH/APPATH1=",
                                         u"CONVERT/TITLE=1000", u"CONVERT/DETAIL=01"}));
  EXPECT_EQ(app.settings.gAppPath[0], u"C:\\Mail");
  EXPECT_EQ(app.settings.gAppPath[1], u"D:\\before\\");  // an empty folder keeps its value
  EXPECT_EQ(app.settings.gHdDate, -1);
  EXPECT_EQ(app.settings.gHdTime, 0);
  EXPECT_EQ(app.settings.gDtAnk, 0);
  EXPECT_EQ(app.settings.gDtSpc, -1);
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
      app.settings.gAppPath = {u"old", u"old"};
      OptionFields fields;
      fields.txtPath = {u"old", u"old"};
      ChooseFolder(app, fields, index, c.picked);
      EXPECT_EQ(app.settings.gAppPath[i], c.expected);
      EXPECT_EQ(fields.txtPath[i], c.expected);
      EXPECT_EQ(app.settings.gAppPath[other], u"old");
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
  EXPECT_EQ(app.settings.gAppPath, fields.txtPath);

  registry.values.clear();
  ResetFolders(app, fields);
  EXPECT_EQ(fields.txtPath[0], u"");
  EXPECT_EQ(fields.txtPath[1], u"\\");
  EXPECT_EQ(app.settings.gAppPath, fields.txtPath);
  EXPECT_TRUE(profile.writes.empty());
}

}  // namespace
}  // namespace boxferry
