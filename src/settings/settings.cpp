/*
 * Moves the folder paths and conversion options between the registry, the settings file and the
 * settings in memory. One fixed list of five keys serves both loading and saving, and its entries
 * are addressed by index, so the order in FileKeys binds every function that uses the list. At
 * start the registry supplies both folders first, then any folder stored in the file replaces its
 * counterpart. Options travel as strings of digits, where a flag's place in its table is its place
 * in the string.
 */
#include "settings/settings.h"

#include <span>

#include "text/tools.h"

namespace boxferry {

namespace {

constexpr std::u16string_view kBeckyKey = u"Software\\RimArts\\Rebecca\\Settings";
constexpr std::u16string_view kInfoCarryKey =
    u"Software\\Sony Corporation\\infoCarry\\infoCarry Manager";
// What GetInfoCarryHomePath returns when the registry value is empty, since it appends this
// separator to whatever it read. StartSettings compares against it to recognise that case.
constexpr std::u16string_view kNoInfoCarryPath = u"\\";

// Only the digit zero turns an option off; any other character, or none at
// all, leaves it on.
bool DigitIsOn(const std::u16string& digits, size_t position) {
  return position >= digits.size() || digits[position] != u'0';
}

// True when the file held a folder, which then replaces folder.
bool LoadFolder(std::u16string& folder, std::u16string_view value) {
  // A blank value counts as no folder, so a key left empty in the file cannot wipe out the path
  // already in memory.
  std::u16string stored = Trim(value);
  if (stored.empty()) return false;
  folder = std::move(stored);
  return true;
}

std::u16string Digit(int16_t flag) { return flag == 0 ? u"0" : u"1"; }

using OptionFlag = int16_t ConvertOptions::*;
// The order is the file format: moving an entry would give digits already saved to a different
// option.
constexpr OptionFlag kTitleOptions[] = {&ConvertOptions::hdDate, &ConvertOptions::hdTime,
                                        &ConvertOptions::hdAnk, &ConvertOptions::hdSpc};
constexpr OptionFlag kDetailOptions[] = {&ConvertOptions::dtAnk, &ConvertOptions::dtSpc};

template <size_t N>
void ApplyDigits(ConvertOptions& options, std::u16string_view digits,
                 const OptionFlag (&flags)[N]) {
  // Positions count from the first character left after trimming. For TITLE " 10", hdDate is on,
  // hdTime is off, and hdAnk and hdSpc, which have no digit, are on.
  const std::u16string trimmed = Trim(digits);
  for (size_t position = 0; position < N; ++position) {
    options.*flags[position] = DigitIsOn(trimmed, position) ? int16_t{-1} : int16_t{0};
  }
}

// The keys of the file, read in one go: the two folders, then the options.
std::array<ProfileKey, 5> FileKeys() {
  return {ProfileKey{u"PATH", u"APPATH0", {}}, ProfileKey{u"PATH", u"APPATH1", {}},
          ProfileKey{u"CONVERT", u"TITLE", {}}, ProfileKey{u"CONVERT", u"DETAIL", {}},
          ProfileKey{u"CONVERT", u"DECODE", {}}};
}

// The two folders of the file over those of settings, where it holds one;
// true for each that it held.
std::array<bool, 2> LoadFolders(CurrentSettings& settings, std::span<const ProfileKey, 5> keys) {
  // Both calls are made before the result is built, so a missing first folder does not keep the
  // second from loading.
  const bool becky = LoadFolder(settings.appPath[0], keys[0].value);
  const bool infoCarry = LoadFolder(settings.appPath[1], keys[1].value);
  return {becky, infoCarry};
}

void LoadOptions(ConvertOptions& options, std::span<const ProfileKey, 5> keys) {
  ApplyTitleDigits(options, keys[2].value);
  ApplyDetailDigits(options, keys[3].value);
  ApplyDecodeDigit(options, keys[4].value);
}

// The keys that scope asks for, read from the file; the others stay empty.
std::array<ProfileKey, 5> ReadFileKeys(const Profile& profile, LoadScope scope) {
  std::array<ProfileKey, 5> keys = FileKeys();
  // Skipping two entries leaves out APPATH0 and APPATH1, yet the options keep indexes 2 to 4 for
  // LoadOptions.
  profile.IniReadStrings(scope == LoadScope::kFoldersAndOptions
                             ? std::span<ProfileKey>(keys)
                             : std::span<ProfileKey>(keys).subspan(2));
  return keys;
}

template <size_t N>
std::u16string DigitsOf(const ConvertOptions& options, const OptionFlag (&flags)[N]) {
  std::u16string digits;
  // Any nonzero flag is written as 1, so -1, 0, -1, -1 becomes "1011", which ApplyDigits turns
  // back into the same flags.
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
  // An empty value gives 0 here, the opposite of the TITLE and DETAIL digits.
  options.decode = Trim(digit).starts_with(u'1') ? int16_t{-1} : int16_t{0};
}

void LoadSettings(CurrentSettings& settings, const Profile& profile, LoadScope scope) {
  const std::array<ProfileKey, 5> keys = ReadFileKeys(profile, scope);
  if (scope == LoadScope::kFoldersAndOptions) LoadFolders(settings, keys);
  LoadOptions(settings.options, keys);
}

std::array<FolderSource, 2> StartSettings(CurrentSettings& settings, const Registry& registry,
                                          const Profile& profile) {
  settings.titleWidth = 40;
  settings.appPath[0] = GetBeckyHomeDir(registry);
  settings.appPath[1] = GetInfoCarryHomePath(registry);
  // Judged before LoadFolders runs, because that may overwrite the registry paths being tested
  // here.
  std::array<FolderSource, 2> sources{
      settings.appPath[0].empty() ? FolderSource::kDefault : FolderSource::kRegistry,
      settings.appPath[1] == kNoInfoCarryPath ? FolderSource::kDefault : FolderSource::kRegistry};
  const std::array<ProfileKey, 5> keys = ReadFileKeys(profile, LoadScope::kFoldersAndOptions);
  const std::array<bool, 2> stored = LoadFolders(settings, keys);
  LoadOptions(settings.options, keys);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (stored[i]) sources[i] = FolderSource::kFile;
  }
  return sources;
}

bool WriteSettingsFile(Profile& profile, const std::u16string& beckyPath,
                       const std::u16string& infoCarryPath, const ConvertOptions& options) {
  std::array<ProfileKey, 5> keys = FileKeys();
  // A blank path is stored as an empty value, which LoadFolder later takes as no folder.
  keys[0].value = Trim(beckyPath);
  keys[1].value = Trim(infoCarryPath);
  keys[2].value = DigitsOf(options, kTitleOptions);
  keys[3].value = DigitsOf(options, kDetailOptions);
  keys[4].value = Digit(options.decode);
  return profile.IniWriteStrings(keys);
}

}  // namespace boxferry
