#include "settings/settings.h"

#include "text/tools.h"

namespace boxferry {

namespace {

constexpr std::u16string_view kBeckyKey = u"Software\\RimArts\\Rebecca\\Settings";
constexpr std::u16string_view kInfoCarryKey =
    u"Software\\Sony Corporation\\infoCarry\\infoCarry Manager";

// Only the digit zero turns an option off; any other character, or none at
// all, leaves it on.
bool DigitIsOn(const std::u16string& digits, size_t position) {
  return position >= digits.size() || digits[position] != u'0';
}

void LoadFolder(std::u16string& folder, const Profile& profile, std::u16string_view key) {
  std::u16string stored = Trim(profile.IniReadString(u"PATH", key));
  if (!stored.empty()) folder = std::move(stored);
}

std::u16string Digit(int box) { return box == 0 ? u"0" : u"1"; }

}  // namespace

std::u16string GetBeckyHomeDir(const Registry& registry) {
  return registry.RegReadString(kHkeyCurrentUser, kBeckyKey, u"HomeDir");
}

std::u16string GetInfoCarryHomePath(const Registry& registry) {
  return registry.RegReadString(kHkeyCurrentUser, kInfoCarryKey, u"HomePath") + u"\\";
}

namespace {

struct Option {
  int OptionBoxes::*box;
  int16_t CurrentSettings::*flag;
};

constexpr Option kTitleOptions[] = {
    {&OptionBoxes::chkHdDate, &CurrentSettings::gHdDate},
    {&OptionBoxes::chkHdTime, &CurrentSettings::gHdTime},
    {&OptionBoxes::chkHdAnk, &CurrentSettings::gHdAnk},
    {&OptionBoxes::chkHdSpc, &CurrentSettings::gHdSpc},
};
constexpr Option kDetailOptions[] = {
    {&OptionBoxes::chkDtAnk, &CurrentSettings::gDtAnk},
    {&OptionBoxes::chkDtSpc, &CurrentSettings::gDtSpc},
};

template <size_t N>
void ApplyDigits(CurrentSettings& settings, OptionBoxes& boxes, std::u16string_view digits,
                 const Option (&options)[N]) {
  const std::u16string trimmed = Trim(digits);
  for (size_t position = 0; position < N; ++position) {
    const bool on = DigitIsOn(trimmed, position);
    boxes.*options[position].box = on ? 1 : 0;
    settings.*options[position].flag = on ? int16_t{-1} : int16_t{0};
  }
}

}  // namespace

void ApplyTitleDigits(CurrentSettings& settings, OptionBoxes& boxes, std::u16string_view digits) {
  ApplyDigits(settings, boxes, digits, kTitleOptions);
}

void ApplyDetailDigits(CurrentSettings& settings, OptionBoxes& boxes, std::u16string_view digits) {
  ApplyDigits(settings, boxes, digits, kDetailOptions);
}

void LoadSettings(CurrentSettings& settings, OptionBoxes& boxes, const Profile& profile,
                  uint8_t skipPaths) {
  if (skipPaths == 0) {
    LoadFolder(settings.gAppPath[0], profile, u"APPATH0");
    LoadFolder(settings.gAppPath[1], profile, u"APPATH1");
  }
  ApplyTitleDigits(settings, boxes, profile.IniReadString(u"CONVERT", u"TITLE"));
  ApplyDetailDigits(settings, boxes, profile.IniReadString(u"CONVERT", u"DETAIL"));
}

void StartSettings(CurrentSettings& settings, OptionBoxes& boxes, const Registry& registry,
                   const Profile& profile) {
  settings.gTitleWidth = 40;
  settings.gAppPath[0] = GetBeckyHomeDir(registry);
  settings.gAppPath[1] = GetInfoCarryHomePath(registry);
  LoadSettings(settings, boxes, profile, 0);
}

void WriteSettingsFile(Profile& profile, const std::u16string& beckyPath,
                       const std::u16string& infoCarryPath, const OptionBoxes& boxes) {
  profile.IniWriteString(u"PATH", u"APPATH0", Trim(beckyPath));
  profile.IniWriteString(u"PATH", u"APPATH1", Trim(infoCarryPath));
  profile.IniWriteString(u"CONVERT", u"TITLE",
                         Digit(boxes.chkHdDate) + Digit(boxes.chkHdTime) + Digit(boxes.chkHdAnk) +
                             Digit(boxes.chkHdSpc));
  profile.IniWriteString(u"CONVERT", u"DETAIL", Digit(boxes.chkDtAnk) + Digit(boxes.chkDtSpc));
}

}  // namespace boxferry
