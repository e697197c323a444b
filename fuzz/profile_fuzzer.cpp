// The profile-file reader (and the settings loaded through it) on a settings
// file from the fuzzer; a key written is read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/current_settings.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "text/codepage.h"

// Puts one settings file from the fuzzer through three steps: single keys are read, the whole
// settings are loaded, then one key is written and read back. The write comes last, so that the
// reads before it meet the fuzzer's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace boxferry;
  // One folder serves all inputs of the process. Write truncates the file, so the TITLE written
  // for one input is gone before the next.
  static fuzz::ScratchFolder folder;
  const std::string path =
      folder.Write("Boxferry.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  const std::unique_ptr<Profile> profile =
      MakeProfileFile(SystemCodePage(), std::u16string(path.begin(), path.end()));

  // The last pair has an empty section name.
  for (const auto& [section, key] :
       {std::pair{u"PATH", u"APPATH0"}, std::pair{u"PATH", u"APPATH1"},
        std::pair{u"CONVERT", u"TITLE"}, std::pair{u"CONVERT", u"DETAIL"},
        std::pair{u"", u"APPATH0"}}) {
    const std::u16string value = profile->IniReadString(section, key);
    fuzz::Check(value.size() <= 1023, "a value comes through the 1024-byte buffer");
  }
  CurrentSettings settings;
  LoadSettings(settings, *profile, LoadScope::kFoldersAndOptions);

  profile->IniWriteString(u"CONVERT", u"TITLE", u"1010");
  fuzz::Check(profile->IniReadString(u"CONVERT", u"TITLE") == u"1010",
              "a key written is read back");
  return 0;
}
