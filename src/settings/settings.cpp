#include "settings/settings.h"

#include "text/tools.h"

namespace boxferry {

namespace {

constexpr std::u16string_view kBeckyKey = u"Software\\RimArts\\Rebecca\\Settings";
constexpr std::u16string_view kInfoCarryKey =
    u"Software\\Sony Corporation\\infoCarry\\infoCarry Manager";
constexpr std::u16string_view kNoInfoCarryPath = u"\\";

// Only the digit zero turns an option off; any other character, or none at
// all, leaves it on.
bool DigitIsOn(const std::u16string& digits, size_t position) {
  return position >= digits.size() || digits[position] != u'0';
}

// True when the file held a folder, which then replaces folder.
bool LoadFolder(std::u16string& folder, const Profile& profile, std::u16string_view key) {
  std::u16string stored = Trim(profile.IniReadString(u"PATH", key));
  if (stored.empty()) return false;
  folder = std::move(stored);
  return true;
}

std::u16string Digit(int16_t flag) { return flag == 0 ? u"0" : u"1"; }

using OptionFlag = int16_t ConvertOptions::*;
constexpr OptionFlag kTitleOptions[] = {&ConvertOptions::hdDate, &ConvertOptions::hdTime,
                                        &ConvertOptions::hdAnk, &ConvertOptions::hdSpc};
constexpr OptionFlag kDetailOptions[] = {&ConvertOptions::dtAnk, &ConvertOptions::dtSpc};

template <size_t N>
void ApplyDigits(ConvertOptions& options, std::u16string_view digits,
                 const OptionFlag (&flags)[N]) {
  const std::u16string trimmed = Trim(digits);
  for (size_t position = 0; position < N; ++position) {
    options.*flags[position] = DigitIsOn(trimmed, position) ? int16_t{-1} : int16_t{0};
  }
}

// The two folders of the file over those of settings, where it holds one;
// true for each that it held.
std::array<bool, 2> LoadFolders(CurrentSettings& settings, const Profile& profile) {
  const bool becky = LoadFolder(settings.appPath[0], profile, u"APPATH0");
  const bool infoCarry = LoadFolder(settings.appPath[1], profile, u"APPATH1");
  return {becky, infoCarry};
}

// The option keys, in the order of the file: TITLE, DETAIL, DECODE.
void LoadOptions(ConvertOptions& options, const Profile& profile) {
  ApplyTitleDigits(options, profile.IniReadString(u"CONVERT", u"TITLE"));
  ApplyDetailDigits(options, profile.IniReadString(u"CONVERT", u"DETAIL"));
  ApplyDecodeDigit(options, profile.IniReadString(u"CONVERT", u"DECODE"));
}

template <size_t N>
std::u16string DigitsOf(const ConvertOptions& options, const OptionFlag (&flags)[N]) {
  std::u16string digits;
  for (const OptionFlag flag : flags) digits += Digit(options.*flag);
  return digits;
}

}  // namespace

std::u16string GetBeckyHomeDir(const Registry& registry) {
  return registry.RegReadString(kHkeyCurrentUser, kBeckyKey, u"HomeDir");
}

std::u16string GetInfoCarryHomePath(const Registry& registry) {
  return registry.RegReadString(kHkeyCurrentUser, kInfoCarryKey, u"HomePath") +
         std::u16string(kNoInfoCarryPath);
}

void ApplyTitleDigits(ConvertOptions& options, std::u16string_view digits) {
  ApplyDigits(options, digits, kTitleOptions);
}

void ApplyDetailDigits(ConvertOptions& options, std::u16string_view digits) {
  ApplyDigits(options, digits, kDetailOptions);
}

void ApplyDecodeDigit(ConvertOptions& options, std::u16string_view digit) {
  options.decode = Trim(digit).starts_with(u'1') ? int16_t{-1} : int16_t{0};
}

void LoadSettings(CurrentSettings& settings, const Profile& profile, LoadScope scope) {
  if (scope == LoadScope::kFoldersAndOptions) LoadFolders(settings, profile);
  LoadOptions(settings.options, profile);
}

std::u16string_view FolderSourceName(FolderSource source) {
  switch (source) {
    case FolderSource::kRegistry:
      return u"registry";
    case FolderSource::kFile:
      return u"Boxferry.ini";
    case FolderSource::kFlag:
      return u"flag";
    case FolderSource::kDefault:
      break;
  }
  return u"default";
}

std::array<FolderSource, 2> StartSettings(CurrentSettings& settings, const Registry& registry,
                                          const Profile& profile) {
  settings.titleWidth = 40;
  settings.appPath[0] = GetBeckyHomeDir(registry);
  settings.appPath[1] = GetInfoCarryHomePath(registry);
  std::array<FolderSource, 2> sources{
      settings.appPath[0].empty() ? FolderSource::kDefault : FolderSource::kRegistry,
      settings.appPath[1] == kNoInfoCarryPath ? FolderSource::kDefault : FolderSource::kRegistry};
  const std::array<bool, 2> stored = LoadFolders(settings, profile);
  LoadOptions(settings.options, profile);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (stored[i]) sources[i] = FolderSource::kFile;
  }
  return sources;
}

bool WriteSettingsFile(Profile& profile, const std::u16string& beckyPath,
                       const std::u16string& infoCarryPath, const ConvertOptions& options) {
  // The first key that cannot be written ends it (a file that refuses one
  // refuses the rest).
  return profile.IniWriteString(u"PATH", u"APPATH0", Trim(beckyPath)) &&
         profile.IniWriteString(u"PATH", u"APPATH1", Trim(infoCarryPath)) &&
         profile.IniWriteString(u"CONVERT", u"TITLE", DigitsOf(options, kTitleOptions)) &&
         profile.IniWriteString(u"CONVERT", u"DETAIL", DigitsOf(options, kDetailOptions)) &&
         profile.IniWriteString(u"CONVERT", u"DECODE", Digit(options.decode));
}

}  // namespace boxferry
