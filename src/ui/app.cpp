#include "ui/app.h"

namespace boxferry {

void LoadStartupSettings(App& app) {
  app.settings.gTitleWidth = 40;
  app.settings.gAppPath[0] = GetBeckyHomeDir(app.registry);
  app.settings.gAppPath[1] = GetInfoCarryHomePath(app.registry);
  LoadSettings(app.settings, app.boxes, app.profile, 0);
}

}  // namespace boxferry
