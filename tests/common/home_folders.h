// A Becky! home folder and an infoCarry Manager home folder in a fresh
// temporary folder, with the settings pointing at them, for tests that run
// the conversion on the real file system.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "test_folder.h"
#include "host/current_settings.h"

namespace boxferry::testing {

// Mailbox lines, each ended by CR LF.
inline std::string Crlf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Every title and body option set to flag.
inline CurrentSettings WithOptions(int16_t flag) {
  CurrentSettings settings;
  settings.options.hdDate = settings.options.hdTime = settings.options.hdAnk =
      settings.options.hdSpc = flag;
  settings.options.dtAnk = settings.options.dtSpc = flag;
  return settings;
}

// Creates files with their folders.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  WriteBytes(path, bytes);
}

class HomeFoldersFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "becky");
    std::filesystem::create_directories(folder_ / "infocarry");
    UseSettings(WithOptions(0));
  }

  // settings, with the two home folders of this test.
  void UseSettings(CurrentSettings settings) {
    settings_ = std::move(settings);
    settings_.appPath[0] = (folder_ / "becky").u16string() + u"\\";
    settings_.appPath[1] = (folder_ / "infocarry").u16string() + u"\\";
  }

  std::filesystem::path Mailbox(int slot) const {
    return folder_ / "becky" / ("User" + std::to_string(slot - 1)) / "InBox.mbx";
  }
  std::filesystem::path Destination(int slot) const {
    return folder_ / "infocarry" / ("Becky" + std::to_string(slot));
  }
  void WriteMailbox(int slot, const std::string& bytes) const { WriteFile(Mailbox(slot), bytes); }

  // Name -> content of what lies directly in a folder; a folder shows as "<dir>".
  static std::map<std::u16string, std::string> Listing(const std::filesystem::path& folder) {
    std::map<std::u16string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      files[entry.path().filename().u16string()] =
          entry.is_directory() ? "<dir>" : ReadBytes(entry.path());
    }
    return files;
  }

  TestFolder folder_;
  CurrentSettings settings_;
};

}  // namespace boxferry::testing
