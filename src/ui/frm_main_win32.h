// frmMain: the main window with the convert, settings and exit buttons and
// its menu bar.
#pragma once

#include "ui/app.h"
#include "ui/forms_win32.h"

namespace boxferry {

class FrmMain final : public Form {
 public:
  FrmMain(App& app, const UiResources& ui);
  // The window with its menu bar, hidden.
  bool Create();

 private:
  void OnCommand(int id, int code) override;
  void OnClose() override;

  void ClickExec();
  void ClickOption();
  void ClickEnd();
  void ClickVertion();

  App& app_;
  const UiResources& ui_;
  // The dialogs while they are shown, for the exit sequence.
  Form* option_ = nullptr;
  Form* vertion_ = nullptr;
};

}  // namespace boxferry
