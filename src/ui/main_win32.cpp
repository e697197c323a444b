// Main: fills the current settings and shows the main window; from then on the
// program lives in the handlers of its windows, on this one thread.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "store/file_system.h"
#include "host/scoped_win32.h"
#include "settings/profile.h"
#include "settings/registry.h"
#include "text/codepage.h"
#include "ui/app.h"
#include "ui/frm_main_win32.h"
#include "ui/resource.h"

namespace boxferry {

namespace {

ScopedIcon LoadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return ScopedIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_BOXFERRY),
                                                  IMAGE_ICON, GetSystemMetrics(widthMetric),
                                                  GetSystemMetrics(heightMetric), 0)));
}

int Main(HINSTANCE instance) {
  const ScopedComApartment com(COINIT_APARTMENTTHREADED);  // the folder picker needs it
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  const CodePage& codePage = SystemCodePage();
  const auto registry = MakeSystemRegistry(codePage);
  const auto profile = MakeSettingsFile(codePage);
  App app(codePage, *registry, *profile, SystemFileSystem());
  LoadStartupSettings(app);

  // Declared before the windows, which use them until they are gone.
  const ScopedIcon icon = LoadProgramIcon(instance, SM_CXICON, SM_CYICON);
  const ScopedIcon smallIcon = LoadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  UiResources ui;
  ui.instance = instance;
  // The control sizes fit DEFAULT_GUI_FONT, 9-point MS UI Gothic on Japanese Windows;
  // lfMessageFont is taller there (Yu Gothic UI, Meiryo UI) and cuts captions.
  ui.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  ui.icon = icon.get();
  ui.smallIcon = smallIcon.get();

  FrmMain main(app, ui);
  if (!main.Create()) return 0;
  ShowWindow(main.hwnd(), SW_SHOW);
  return RunMessageLoop(nullptr);
}

}  // namespace

}  // namespace boxferry

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return boxferry::Main(instance); }
