#include "ui/frm_vertion_win32.h"

namespace boxferry {

namespace {

enum : int { kImage1 = 400, kLabel1_0, kLabel1_1, kCmdEnd };

// A fixed dialog border and no control box: no system menu, no close box.
constexpr FormStyle kStyle{L"Boxferry.frmVertion",
                           L"Boxferryのﾊﾞｰｼﾞｮﾝ情報",
                           WS_POPUP | WS_CAPTION,
                           WS_EX_DLGMODALFRAME,
                           6120,
                           1200};

// clang-format off
constexpr ControlRow kControls[] = {
  // name          kind                  caption                                  in   left  top  width height tab     id
  {L"Image1",     ControlKind::kImage,  L"",                                     L"",  120, 240,  735,  615, kNoTab, kImage1},
  {L"Label1(0)",  ControlKind::kLabel,  L"Boxferry Version 0.01",                L"", 1080, 240, 3255,  255, 1,      kLabel1_0},
  {L"Label1(1)",  ControlKind::kLabel,  L"(C) Boxferry developers",              L"", 1080, 600, 3255,  255, 2,      kLabel1_1},
  {L"cmdEnd",     ControlKind::kButton, L"OK",                                   L"", 4680, 240, 1335,  375, 0,      kCmdEnd},
};
// clang-format on

}  // namespace

FrmVertion::FrmVertion(const UiResources& ui) : Form(ui, kStyle, kControls) {}

void FrmVertion::OnCommand(int id, int code) {
  if (id == kCmdEnd && code == BN_CLICKED) Unload();
}

// No title bar button closes the dialog; Alt+F4 unloads it like its button.
void FrmVertion::OnClose() { Unload(); }

}  // namespace boxferry
