// The state of the running program: the current settings and the platform
// services the windows hand on to the core. Main owns the one instance.
#pragma once

#include "store/file_system.h"
#include "host/current_settings.h"
#include "settings/profile.h"
#include "settings/registry.h"
#include "settings/settings.h"
#include "text/codepage.h"

namespace boxferry {

struct App {
  App(const CodePage& codePage_, const Registry& registry_, Profile& profile_,
      FileSystem& fileSystem_)
      : codePage(codePage_), registry(registry_), profile(profile_), fileSystem(fileSystem_) {}

  CurrentSettings settings;
  const CodePage& codePage;
  const Registry& registry;
  Profile& profile;
  FileSystem& fileSystem;
};

// The settings as the program starts with them: title width 40, both folders
// from the registry, then the settings file over them.
void LoadStartupSettings(App& app);

}  // namespace boxferry
