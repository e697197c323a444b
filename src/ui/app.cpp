/*
 * Passes the App's settings, registry and profile straight to StartSettings.
 */
#include "ui/app.h"

namespace boxferry {

void LoadStartupSettings(App& app) { StartSettings(app.settings, app.registry, app.profile); }

}  // namespace boxferry
