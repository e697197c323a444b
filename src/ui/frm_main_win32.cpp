#include "ui/frm_main_win32.h"

#include <memory>
#include <string>

#include "conversion/conversion.h"
#include "store/file_system.h"
#include "ui/frm_option_win32.h"
#include "ui/frm_vertion_win32.h"
#include "ui/option_model.h"

namespace boxferry {

namespace {

// The run shows its progress window after this long, and refreshes it this
// often; a run over sooner shows none.
constexpr UINT kProgressDelayMs = 500;
constexpr UINT kRefreshMs = 100;

enum : UINT_PTR { kProgressTimer = 1, kRefreshTimer };

// Posted by the run's thread when the run has ended.
constexpr UINT kRunEnded = WM_APP + 1;

enum : int {
  kLblLabel = 100,
  kCmdExec,
  kCmdOption,
  kCmdEnd,
  kMnuOption = 200,
  kMnuEnd,
  kMnuVertion,
};

// The message of a run refused because another holds the folder, followed by
// the folder.
constexpr std::u16string_view kRunRefusedText =
    u"別の変換処理が実行中のため、変換しませんでした。\n\n実行中の InfoCarry Manager のフォルダ: ";
// The message of a run refused because the file that keeps runs apart is no
// regular file (a folder, a link), followed by its path.
constexpr std::u16string_view kLockNotAFileText =
    u"同時実行の確認に使うファイルが通常のファイルではない (フォルダやリンクなど) ため、"
    u"変換しませんでした。削除してから変換してください。\n\nファイル: ";

constexpr FormStyle kStyle{
    L"Boxferry.frmMain", L"Boxferry", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
    WS_EX_APPWINDOW,     4935,        2310};

// clang-format off
constexpr ControlRow kControls[] = {
  // name         kind                  caption                                                 in   left   top  width  height  tab  id
  {L"lblLabel",  ControlKind::kBanner, L"Becky! から\u3000InfoCarry Manager へﾒｰﾙを転送します。", L"",   60,  120, 4815,   255,   0, kLblLabel},
  {L"cmdExec",   ControlKind::kButton, L"変            換(&V)",                                  L"",   60,  600, 4815,   735,   1, kCmdExec},
  {L"cmdOption", ControlKind::kButton, L"設定(S)",                                              L"",   60, 1560, 2355,   615,   2, kCmdOption},
  {L"cmdEnd",    ControlKind::kButton, L"終了(&X)",                                             L"", 2520, 1560, 2355,   615,   3, kCmdEnd},
};

// The menu bar: level 0 a menu on the bar, level 1 an item of it; "-" is a
// separator. No item has a shortcut key.
struct MenuRow {
  std::wstring_view name;
  int level;
  std::wstring_view caption;
  int id;
};

constexpr MenuRow kMenu[] = {
  {L"mnuFile",    0, L"ﾌｧｲﾙ(&F)",        0},
  {L"mnuOption",  1, L"環境設定(&O)",     kMnuOption},
  {L"mnuSpc1",    1, L"-",               0},
  {L"mnuEnd",     1, L"終了(&X)",         kMnuEnd},
  {L"mnuhelp",    0, L"ﾍﾙﾌﾟ(&H)",        0},
  {L"mnuVertion", 1, L"ﾊﾞｰｼﾞｮﾝ情報(&A)", kMnuVertion},
};
// clang-format on

HMENU MakeMenuBar() {
  HMENU bar = CreateMenu();
  HMENU popup = nullptr;
  for (const MenuRow& row : kMenu) {
    const std::wstring caption(row.caption);
    if (row.level == 0) {
      popup = CreatePopupMenu();
      AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), caption.c_str());
    } else if (row.caption == L"-") {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(row.id), caption.c_str());
    }
  }
  return bar;
}

}  // namespace

FrmMain::FrmMain(App& app, const UiResources& ui)
    : Form(ui, kStyle, kControls), app_(app), ui_(ui) {}

FrmMain::~FrmMain() {
  progress_.reset();
  run_.reset();
}

bool FrmMain::Create() { return Form::Create(nullptr, MakeMenuBar()); }

void FrmMain::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;  // BN_CLICKED is 0, as for a menu item
  // The window is disabled during a run; a click another program posts gets
  // no further either.
  if (run_) return;
  switch (id) {
    case kCmdExec:
      ClickExec();
      break;
    case kCmdOption:
    case kMnuOption:
      ClickOption();
      break;
    case kCmdEnd:
    case kMnuEnd:
      ClickEnd();
      break;
    case kMnuVertion:
      ClickVertion();
      break;
    default:
      break;
  }
}

// A close during a run (only another program can send one: the window is
// disabled) stops the run, and the program ends once it has.
void FrmMain::OnClose() {
  if (!run_) {
    ClickEnd();
    return;
  }
  endAfterRun_ = true;
  run_->Stop();
}

bool FrmMain::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_SETCURSOR:
      if (!run_) return false;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      result = TRUE;
      return true;
    case WM_TIMER:
      if (wParam == kProgressTimer) {
        KillTimer(hwnd(), kProgressTimer);
        ShowProgress();
      } else if (wParam == kRefreshTimer && run_ && progress_) {
        progress_->Show(run_->Latest());
      }
      result = 0;
      return true;
    case kRunEnded:
      EndRun();
      result = 0;
      return true;
    default:
      return false;
  }
}

// The run goes on a thread of its own, the window disabled (it takes no
// input and no second run begins) but painted, with the wait cursor; the
// completion message follows its end.
void FrmMain::ClickExec() {
  // One run at a time into a folder, whichever program runs it; a refused
  // run changes nothing.
  const std::u16string home = FolderOfPrefix(app_.settings.appPath[1]);
  RunLockResult lock = app_.fileSystem.LockRuns(home);
  if (lock.state == RunLockResult::State::kBusy || lock.state == RunLockResult::State::kNotAFile) {
    const std::u16string text =
        lock.state == RunLockResult::State::kBusy
            ? std::u16string(kRunRefusedText) + home
            : std::u16string(kLockNotAFileText) +
                  app_.fileSystem.FullPath(home + std::u16string(kRunLockName));
    RememberFocus();
    MessageBoxW(hwnd(), Wide(text).c_str(), Wide(kAppTitle).c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_APPLMODAL);
    return;
  }
  RememberFocus();
  EnableWindow(hwnd(), FALSE);
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  HWND window = hwnd();
  runLock_ = std::move(lock.lock);
  run_ = std::make_unique<BackgroundRun>(
      app_.settings, app_.codePage, app_.fileSystem,
      [window] { PostMessageW(window, kRunEnded, 0, 0); }, lock.failure);
  SetTimer(hwnd(), kProgressTimer, kProgressDelayMs, nullptr);
}

void FrmMain::ShowProgress() {
  if (!run_ || progress_) return;
  auto progress = std::make_unique<FrmProgress>(ui_, [this] {
    if (run_) run_->Stop();
  });
  if (!progress->Create(hwnd())) return;
  progress->Show(run_->Latest());
  ShowWindow(progress->hwnd(), SW_SHOW);
  progress_ = std::move(progress);
  SetTimer(hwnd(), kRefreshTimer, kRefreshMs, nullptr);
}

void FrmMain::EndRun() {
  if (!run_) return;
  KillTimer(hwnd(), kProgressTimer);
  KillTimer(hwnd(), kRefreshTimer);
  const std::u16string text = run_->Finish();
  run_.reset();
  runLock_.reset();
  // Enabled before the progress window goes, so that it becomes the active
  // window again; the message box disables it until it is closed.
  EnableWindow(hwnd(), TRUE);
  progress_.reset();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (endAfterRun_) {
    ClickEnd();
    return;
  }
  const std::wstring wideText = Wide(text);
  const std::wstring wideCaption = Wide(kAppTitle);
  RememberFocus();
  MessageBoxW(hwnd(), wideText.c_str(), wideCaption.c_str(), MB_OK | MB_APPLMODAL);
}

void FrmMain::ClickOption() {
  FrmOption option(app_, ui_, OpenOptionFields(app_));
  if (!option.Create(hwnd())) return;
  option_ = &option;
  ShowModal(option, *this);
  option_ = nullptr;
}

void FrmMain::ClickVertion() {
  FrmVertion vertion(ui_);
  if (!vertion.Create(hwnd())) return;
  vertion_ = &vertion;
  ShowModal(vertion, *this);
  vertion_ = nullptr;
}

void FrmMain::ClickEnd() {
  if (vertion_) vertion_->Destroy();
  if (option_) option_->Destroy();
  Destroy();
  PostQuitMessage(0);
}

}  // namespace boxferry
