// frmVertion: the version dialog.
#pragma once

#include "ui/forms_win32.h"

namespace boxferry {

// A form that hands its owner window to the base class and does its own handling of commands and
// closing.
class FrmVertion final : public Form {
 public:
  explicit FrmVertion(const UiResources& ui);
  bool Create(HWND owner) { return Form::Create(owner, nullptr); }

 private:
  void OnCommand(int id, int code) override;
  void OnClose() override;
};

}  // namespace boxferry
