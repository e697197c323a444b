// Main: fills the current settings and shows the main window; from then on the
// program lives in the handlers of its windows, on this one thread.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "conversion/file_system.h"
#include "settings/profile.h"
#include "settings/registry.h"
#include "text/codepage.h"
#include "ui/app.h"
#include "ui/frm_main_win32.h"
#include "ui/resource.h"

namespace boxferry {

namespace {

// The system's user-interface font, which shows Japanese, half-width katakana
// included, on a Japanese system.
HFONT CreateUiFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    if (HFONT font = CreateFontIndirectW(&metrics.lfMessageFont)) return font;
  }
  return nullptr;
}

HICON LoadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_BOXFERRY), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), 0));
}

int Main(HINSTANCE instance) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the folder picker needs it
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const CodePage& codePage = SystemCodePage();
  const auto registry = MakeSystemRegistry(codePage);
  const auto profile = MakeSettingsFile(codePage);
  App app(codePage, *registry, *profile, SystemFileSystem());
  LoadStartupSettings(app);

  UiResources ui;
  ui.instance = instance;
  HFONT ownFont = CreateUiFont();
  ui.font = ownFont ? ownFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  ui.icon = LoadProgramIcon(instance, SM_CXICON, SM_CYICON);
  ui.smallIcon = LoadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);

  int exitCode = 0;
  {
    FrmMain main(app, ui);
    if (main.loaded()) {
      ShowWindow(main.hwnd(), SW_SHOW);
      exitCode = RunMessageLoop(nullptr);
    }
  }

  if (ownFont) DeleteObject(ownFont);
  if (ui.icon) DestroyIcon(ui.icon);
  if (ui.smallIcon) DestroyIcon(ui.smallIcon);
  CoUninitialize();
  return exitCode;
}

}  // namespace

}  // namespace boxferry

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return boxferry::Main(instance); }
