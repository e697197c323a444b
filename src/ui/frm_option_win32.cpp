/*
 * Runs the settings dialog on its own OptionFields, fields_, and reaches the program's settings
 * through the option handlers. OnLoad copies fields_ into the controls, and the folder buttons
 * change fields_ first and then redraw the path boxes from it. Text typed and boxes ticked stay in
 * the controls until OK, which reads them all back into fields_ before saving. OK closes the
 * dialog when the save succeeds, while Cancel and the title bar close it without reading the
 * controls.
 */
#include "ui/frm_option_win32.h"

#include <string>

#include "conversion/conversion.h"
#include "settings/profile.h"
#include "ui/browse_folder_win32.h"

namespace boxferry {

namespace {

// The values count up from 300, so kTxtPath0 is 302 and kChkHdDate 311. Each must be unique within
// the window, because Item finds a control by its id alone.
enum : int {
  kFrame3 = 300,
  kLblPath0,
  kTxtPath0,
  kCmdPath0,
  kLblPath1,
  kTxtPath1,
  kCmdPath1,
  kCmdStdPath,
  kFrame1,
  kLabel1_2,
  kLabel1_0,
  kChkHdDate,
  kChkHdTime,
  kLabel1_1,
  kLabel1_3,
  kChkHdAnk,
  kChkHdSpc,
  kLine1,
  kFrame2,
  kChkDtAnk,
  kChkDtSpc,
  kChkDecode,
  kCmdFunc0,
  kCmdFunc1,
};

// Form keeps a reference to this object, so it has to outlive every dialog. The inner size is in
// twips: at 96 DPI, 15 twips make a pixel, giving 589 by 424 pixels.
constexpr FormStyle kStyle{L"Boxferry.frmOption", L"環境設定", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           WS_EX_DLGMODALFRAME,   8835,        6360};

// The message of settings that could not be saved, followed by the file.
constexpr std::u16string_view kNotSavedText =
    u"設定を保存できませんでした。\n\n保存できなかったファイル: ";

constexpr std::wstring_view kAnkCaption = L"全角文字を半角文字に変換する。(\"ア\" →\"ｱ\")";

// clang-format off
constexpr ControlRow kControls[] = {
  // name           kind                    caption                                    in         left   top  width height tab  id          access key for
  {L"Frame3",      ControlKind::kFrame,    L"ﾊﾟｽの設定",                              L"",        180,  180, 8475, 1695, 18, kFrame3},
  {L"lblPath(0)",  ControlKind::kLabel,    L"Becky!(&B) ",                            L"Frame3",  360,  360,  975,  255, 19, kLblPath0,  L"txtPath(0)"},
  {L"txtPath(0)",  ControlKind::kTextBox,  L"",                                       L"Frame3", 1440,  360, 6435,  270,  0, kTxtPath0},
  {L"cmdPath(0)",  ControlKind::kButton,   L"...",                                    L"Frame3", 7980,  360,  255,  255,  1, kCmdPath0},
  {L"lblPath(1)",  ControlKind::kLabel,    L"InfoCarry(&I) ",                         L"Frame3",  360,  780,  975,  255, 20, kLblPath1,  L"txtPath(1)"},
  {L"txtPath(1)",  ControlKind::kTextBox,  L"",                                       L"Frame3", 1440,  780, 6435,  270,  2, kTxtPath1},
  {L"cmdPath(1)",  ControlKind::kButton,   L"...",                                    L"Frame3", 7980,  780,  255,  255,  3, kCmdPath1},
  {L"cmdStdPath",  ControlKind::kButton,   L"標準の設定に戻す。(&A)",                 L"Frame3", 6120, 1200, 2115,  315,  4, kCmdStdPath},
  {L"Frame1",      ControlKind::kFrame,    L"ﾀｲﾄﾙの編集方法",                         L"",        180, 2040, 8475, 1755, 14, kFrame1},
  {L"Label1(2)",   ControlKind::kLabel,    L"ﾀｲﾄﾙ(&T):",                              L"Frame1",  360,  420,  735,  255, 21, kLabel1_2,  L"chkHdDate"},
  {L"Label1(0)",   ControlKind::kLabel,    L"SEQ(3桁) +",                             L"Frame1", 2220,  420,  975,  255, 15, kLabel1_0},
  {L"chkHdDate",   ControlKind::kCheckBox, L"日付(mm.dd) +",                          L"Frame1", 3240,  360, 1515,  315,  5, kChkHdDate},
  {L"chkHdTime",   ControlKind::kCheckBox, L"時間(hhmm) +",                           L"Frame1", 4800,  360, 1455,  315,  6, kChkHdTime},
  {L"Label1(1)",   ControlKind::kLabel,    L"Subject(件名)",                          L"Frame1", 6300,  420, 1155,  255, 16, kLabel1_1},
  {L"Label1(3)",   ControlKind::kLabel,    L"Subject(件名)の編集:",                   L"Frame1",  300,  900, 1755,  195, 22, kLabel1_3},
  {L"chkHdAnk",    ControlKind::kCheckBox, kAnkCaption,                               L"Frame1", 2160,  780, 6015,  375,  7, kChkHdAnk},
  {L"chkHdSpc",    ControlKind::kCheckBox, L"空白文字を取り除く(すべての空白を削除)", L"Frame1", 2160, 1200, 6015,  375,  8, kChkHdSpc},
  // Line1 runs from (300, 720) to (8160, 720).
  {L"Line1",       ControlKind::kLine,     L"",                                       L"Frame1",  300,  720, 7860,    0, kNoTab, kLine1},
  {L"Frame2",      ControlKind::kFrame,    L"ﾒｰﾙ内容の編集方法",                      L"",        180, 4080, 8475, 1275, 17, kFrame2},
  {L"chkDtAnk",    ControlKind::kCheckBox, kAnkCaption,                               L"Frame2",  360,  360, 4095,  375,  9, kChkDtAnk},
  {L"chkDtSpc",    ControlKind::kCheckBox, L"行先頭の空白を取り除く",                 L"Frame2", 4800,  300, 2655,  375, 10, kChkDtSpc},
  {L"chkDecode",   ControlKind::kCheckBox, L"件名と本文をMIMEﾃﾞｺｰﾄﾞする(&M)",           L"Frame2",  360,  780, 7800,  375, 11, kChkDecode},
  {L"cmdFunc(0)",  ControlKind::kButton,   L"OK(&O)",                                 L"",       5400, 5520, 1515,  615, 12, kCmdFunc0},
  {L"cmdFunc(1)",  ControlKind::kButton,   L"ｷｬﾝｾﾙ(&X)",                              L"",       7140, 5520, 1515,  615, 13, kCmdFunc1},
};
// clang-format on

// Each check box and the option it shows.
struct CheckBinding {
  int id;
  // A pointer to member, so that one table serves both directions: OnLoad reads the option through
  // it and ClickOk writes it.
  int16_t ConvertOptions::*option;
};

// A check box without a row here is neither set when the dialog opens nor stored on OK.
constexpr CheckBinding kChecks[] = {
    {kChkHdDate, &ConvertOptions::hdDate}, {kChkHdTime, &ConvertOptions::hdTime},
    {kChkHdAnk, &ConvertOptions::hdAnk},   {kChkHdSpc, &ConvertOptions::hdSpc},
    {kChkDtAnk, &ConvertOptions::dtAnk},   {kChkDtSpc, &ConvertOptions::dtSpc},
    {kChkDecode, &ConvertOptions::decode},
};

// Indexed like OptionFields::txtPath: 0 is the Becky! folder, 1 the InfoCarry folder.
constexpr int kTxtPath[] = {kTxtPath0, kTxtPath1};

}  // namespace

FrmOption::FrmOption(App& app, const UiResources& ui, OptionFields fields)
    : Form(ui, kStyle, kControls), app_(app), fields_(std::move(fields)) {}

// Runs while the window is still hidden. Any option other than 0 shows as checked, so a loaded 1
// comes back from ClickOk as -1.
void FrmOption::OnLoad() {
  ShowPath(0);
  ShowPath(1);
  for (const CheckBinding& check : kChecks) {
    CheckDlgButton(hwnd(), check.id,
                   fields_.checks.*check.option != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
}

void FrmOption::OnCommand(int id, int code) {
  // Drops the EN_CHANGE of the path boxes, both for typing and for text set by ShowPath. Clicks on
  // check boxes pass this test but end in the default case, as their state is read on OK.
  if (code != BN_CLICKED) return;
  switch (id) {
    case kCmdFunc0:
      ClickOk();
      break;
    case kCmdFunc1:
      ClickCancel();
      break;
    case kCmdPath0:
      ClickPath(0);
      break;
    case kCmdPath1:
      ClickPath(1);
      break;
    case kCmdStdPath:
      ClickStdPath();
      break;
    default:
      break;
  }
}

// Closing from the title bar is Cancel.
void FrmOption::OnClose() { ClickCancel(); }

// The controls are read as they stand now, so a box that changed without
// telling the window (BM_SETCHECK from another program) is stored as shown.
void FrmOption::ClickOk() {
  for (size_t i = 0; i < 2; ++i) fields_.txtPath[i] = WindowText(Item(kTxtPath[i]));
  for (const CheckBinding& check : kChecks) {
    // Options are stored as -1 or 0, and any state but BST_CHECKED counts as 0.
    fields_.checks.*check.option =
        IsDlgButtonChecked(hwnd(), check.id) == BST_CHECKED ? int16_t{-1} : int16_t{0};
  }
  // A file that cannot be written is named, and the dialog stays open: the
  // user may choose another way, or cancel.
  if (!SaveOptionFields(app_, fields_)) {
    const std::wstring text = Wide(std::u16string(kNotSavedText) + SettingsFilePath());
    MessageBoxW(hwnd(), text.c_str(), Wide(kAppTitle).c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_APPLMODAL);
    // Leaves without Unload, so the next OK reads the controls afresh and tries to save again.
    return;
  }
  // Only ends the modal display; ShowModal destroys the window after the main window takes input
  // again.
  Unload();
}

void FrmOption::ClickCancel() { Unload(); }

void FrmOption::ClickPath(int index) {
  // The browse dialog runs first, as an argument, and its result goes to ChooseFolder, which works
  // on fields_. The box is then redrawn from there.
  ChooseFolder(app_, fields_, index, BrowseForFolder(hwnd(), app_.codePage));
  ShowPath(index);
}

void FrmOption::ClickStdPath() {
  ResetFolders(app_, fields_);
  ShowPath(0);
  ShowPath(1);
}

void FrmOption::ShowPath(int index) {
  // Any index but 0 means the second path, so the arrays are not read out of range.
  const size_t i = index == 0 ? 0 : 1;
  HWND box = Item(kTxtPath[i]);
  // Setting equal text would still send EN_CHANGE and move the caret to the start, so an unchanged
  // box is left alone.
  if (box && WindowText(box) != fields_.txtPath[i]) {
    const std::wstring text = Wide(fields_.txtPath[i]);
    SetWindowTextW(box, text.c_str());
  }
}

}  // namespace boxferry
