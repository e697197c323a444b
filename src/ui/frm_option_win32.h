// frmOption: the settings dialog. Its controls show OptionFields; the
// handlers of option_model.h do the work.
#pragma once

#include "ui/app.h"
#include "ui/forms_win32.h"
#include "ui/option_model.h"

namespace boxferry {

class FrmOption final : public Form {
 public:
  FrmOption(App& app, const UiResources& ui, OptionFields fields);
  bool Create(HWND owner) { return Form::Create(owner, nullptr); }

 private:
  void OnLoad() override;
  void OnCommand(int id, int code) override;
  void OnClose() override;

  void ClickOk();
  void ClickCancel();
  void ClickPath(int index);
  void ClickStdPath();
  void ShowPath(int index);

  App& app_;
  OptionFields fields_;
};

}  // namespace boxferry
