// frmVertion: the version dialog.
#pragma once

#include "ui/forms_win32.h"

namespace boxferry {

class FrmVertion final : public Form {
 public:
  FrmVertion(const UiResources& ui, HWND owner);

 private:
  void OnCommand(int id, int code) override;
  void OnClose() override;
};

}  // namespace boxferry
