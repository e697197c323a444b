// frmMain: the main window with the convert, settings and exit buttons and
// its menu bar.
#pragma once

#include <memory>

#include "ui/app.h"
#include "ui/background_run.h"
#include "ui/forms_win32.h"
#include "ui/frm_progress_win32.h"

namespace boxferry {

class FrmMain final : public Form {
 public:
  FrmMain(App& app, const UiResources& ui);
  // Closes the progress window and waits for a run in progress while this
  // window can still take what they send it.
  ~FrmMain() override;
  // The window with its menu bar, hidden.
  bool Create();

 private:
  void OnCommand(int id, int code) override;
  void OnClose() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  void ClickExec();
  void ShowProgress();
  void EndRun();
  void ClickOption();
  void ClickEnd();
  void ClickVertion();

  App& app_;
  const UiResources& ui_;
  // The dialogs while they are shown, for the exit sequence.
  Form* option_ = nullptr;
  Form* vertion_ = nullptr;
  // The conversion run while it goes, and its progress window once the run
  // has lasted long enough to need one.
  std::unique_ptr<RunLock> runLock_;  // held from the run's start to its end
  std::unique_ptr<BackgroundRun> run_;
  std::unique_ptr<FrmProgress> progress_;
  bool endAfterRun_ = false;  // the window was closed during the run
};

}  // namespace boxferry
