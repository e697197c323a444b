// The Wine registry reader on a user.reg from the fuzzer.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "text/codepage.h"

// Gives the fuzzer's bytes to the registry reader as the user.reg of a Wine prefix, then reads two
// home folders and one plain value through it. The prefix variable and the file must both be in
// place before the registry object is made.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace boxferry;
  static fuzz::ScratchFolder folder;
  // The initialiser runs on the first call only; folder stands above it because its path is needed
  // here.
  static const bool prefixSet = setenv("WINEPREFIX", folder.path().c_str(), 1) == 0;
  fuzz::Check(prefixSet, "WINEPREFIX can be set");
  folder.Write("user.reg", std::string_view(reinterpret_cast<const char*>(data), size));

  const std::unique_ptr<Registry> registry = MakeSystemRegistry(SystemCodePage());
  fuzz::Check(GetBeckyHomeDir(*registry).size() <= 1024, "a value fits the read buffer");
  fuzz::Check(GetInfoCarryHomePath(*registry).size() <= 1024, "a value fits the read buffer");
  const std::u16string other =
      registry->RegReadString(kHkeyCurrentUser, u"Software\\Test", u"Value");
  fuzz::Check(other.size() <= 1024, "a value fits the read buffer");
  return 0;
}
