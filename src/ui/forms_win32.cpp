#include "ui/forms_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <utility>

namespace boxferry {

namespace {

constexpr COLORREF kBannerColour = RGB(255, 255, 128);
constexpr COLORREF kLineColour = RGB(255, 255, 255);
constexpr std::wstring_view kClassPrefix = L"Boxferry.";

int SystemDpi() {
  const ScopedScreenDc screen;
  const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? dpi : 96;
}

// Half of (screen - window), both in twips: the difference rounded to whole
// twips, half to even, then halved toward zero. Returned in pixels.
int CentredPosition(int screenPixels, int windowPixels) {
  const double difference = TwipsFromPixels(screenPixels) - TwipsFromPixels(windowPixels);
  const long twips = std::lrint(difference) / 2;  // lrint rounds half to even
  return PixelsFromTwips(static_cast<double>(twips));
}

bool IsFormWindow(HWND hwnd) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(hwnd, name, 64);
  return length > 0 &&
         std::wstring_view(name, static_cast<size_t>(length)).starts_with(kClassPrefix);
}

// Enter presses the focused push button and nothing else: no window of the
// program has a default button.
void PressFocusedButton(HWND form) {
  HWND focus = GetFocus();
  if (!focus || GetParent(focus) != form) return;
  const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
  if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return;
  SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
               reinterpret_cast<LPARAM>(focus));
}

// Keyboard handling of the program's windows: Enter and Esc as above, then
// the dialog manager for Tab, access keys and the space bar.
bool PreTranslate(MSG& msg) {
  if (!msg.hwnd) return false;
  HWND form = GetAncestor(msg.hwnd, GA_ROOT);
  if (!form || !IsFormWindow(form)) return false;
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    if (msg.wParam == VK_RETURN) PressFocusedButton(form);
    return true;
  }
  // Tab as in a dialog, through WM_NEXTDLGCTL: the dialog manager's own way
  // for other windows takes the default-button border off every button.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB &&
      !(SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) &
        DLGC_WANTTAB)) {
    SendMessageW(form, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) != 0, 0);
    return true;
  }
  return IsDialogMessageW(form, &msg) != FALSE;
}

// A focused push button wears the default-button border, as on a VB form: the
// dialog manager does this only in dialogs, and these windows are not ones.
LRESULT CALLBACK FocusBorderProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR id, DWORD_PTR) noexcept {
  switch (message) {
    case WM_SETFOCUS:
      SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      break;
    case WM_KILLFOCUS:
      SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(button, &FocusBorderProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace

int PixelsFromTwips(double twips) {
  return static_cast<int>(std::lround(twips * SystemDpi() / 1440.0));
}

double TwipsFromPixels(int pixels) { return pixels * 1440.0 / SystemDpi(); }

void CenterOnScreen(HWND hwnd) {
  RECT outer{};
  if (!GetWindowRect(hwnd, &outer)) return;
  const int top = CentredPosition(GetSystemMetrics(SM_CYSCREEN), outer.bottom - outer.top);
  const int left = CentredPosition(GetSystemMetrics(SM_CXSCREEN), outer.right - outer.left);
  SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, buffer.data(), length + 1);
  return std::u16string(buffer.begin(), buffer.begin() + std::max(copied, 0));
}

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

Form::Form(const UiResources& ui, const FormStyle& style, std::span<const ControlRow> rows)
    : ui_(ui), style_(style), rows_(rows) {}

bool Form::Create(HWND owner, HMENU menu) {
  if (hwnd_) {
    if (menu) DestroyMenu(menu);
    return true;
  }
  WNDCLASSEXW known{};
  known.cbSize = sizeof(known);
  if (!GetClassInfoExW(ui_.instance, style_.className, &known)) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Form::WindowProc;
    windowClass.hInstance = ui_.instance;
    windowClass.hIcon = ui_.icon;
    windowClass.hIconSm = ui_.smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = style_.className;
    RegisterClassExW(&windowClass);
  }
  if (!bannerBrush_) bannerBrush_.reset(CreateSolidBrush(kBannerColour));
  if (!lineBrush_) lineBrush_.reset(CreateSolidBrush(kLineColour));

  const int innerWidth = PixelsFromTwips(style_.innerWidth);
  const int innerHeight = PixelsFromTwips(style_.innerHeight);
  RECT outer{0, 0, innerWidth, innerHeight};
  AdjustWindowRectEx(&outer, style_.style, menu != nullptr, style_.exStyle);
  const std::wstring caption(style_.caption);
  CreateWindowExW(style_.exStyle, style_.className, caption.c_str(), style_.style, 0, 0,
                  outer.right - outer.left, outer.bottom - outer.top, owner, menu, ui_.instance,
                  this);
  if (!hwnd_) {
    if (menu) DestroyMenu(menu);
    return false;
  }
  // A menu bar that wraps takes more height than AdjustWindowRectEx knows of.
  RECT inner{};
  GetClientRect(hwnd_, &inner);
  if (inner.right != innerWidth || inner.bottom != innerHeight) {
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left + innerWidth - inner.right,
                 outer.bottom - outer.top + innerHeight - inner.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ui_.icon));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ui_.smallIcon));
  BuildControls();
  CenterOnScreen(hwnd_);
  focus_ = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  OnLoad();
  return true;
}

// The derived window is gone by now: the window is cut loose from this object
// first, so that what it sends while it is destroyed reaches no handler.
Form::~Form() {
  if (!hwnd_) return;
  const HWND hwnd = std::exchange(hwnd_, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  focus_ = nullptr;
  DestroyWindow(hwnd);
}

void Form::RememberFocus() {
  HWND focus = GetFocus();
  if (hwnd_ && focus && IsChild(hwnd_, focus)) focus_ = focus;
}

void Form::Unload() {
  if (shownModal_) {
    modalEnded_ = true;
    // Wakes the modal loop, which may be waiting in GetMessage: a close that
    // arrived as a sent message (another program's SendMessage) posts nothing.
    if (hwnd_) PostMessageW(hwnd_, WM_NULL, 0, 0);
  } else {
    Destroy();
  }
}

void Form::Destroy() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void Form::BuildControls() {
  auto indexOf = [this](std::wstring_view name) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].name == name) return i;
    }
    return rows_.size();
  };

  // Children are placed in the order they are created, and that order is the
  // tab order; rows without a place in it come last. Frames go below
  // everything, since a frame above a control would hide it.
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto key = [this](size_t i) {
    const bool frame = rows_[i].kind == ControlKind::kFrame;
    return std::pair(frame, rows_[i].tab == kNoTab ? INT_MAX : rows_[i].tab);
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].accessFor.empty()) continue;
    const size_t target = indexOf(rows_[i].accessFor);
    if (target == rows_.size()) continue;
    order.erase(std::find(order.begin(), order.end(), i));
    order.insert(std::find(order.begin(), order.end(), target), i);
  }

  for (const size_t i : order) {
    const ControlRow& row = rows_[i];
    int left = row.left;
    int top = row.top;
    if (!row.container.empty()) {
      const size_t frame = indexOf(row.container);
      if (frame < rows_.size()) {
        left += rows_[frame].left;
        top += rows_[frame].top;
      }
    }
    const wchar_t* windowClass = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_GROUP;
    DWORD exStyle = 0;
    int height = PixelsFromTwips(row.height);
    switch (row.kind) {
      case ControlKind::kLabel:
        style |= SS_LEFT;
        break;
      case ControlKind::kBanner:
        style |= SS_CENTER | WS_BORDER;
        break;
      case ControlKind::kButton:
        windowClass = L"BUTTON";
        style |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
      case ControlKind::kCheckBox:
        windowClass = L"BUTTON";
        style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        break;
      case ControlKind::kTextBox:
        windowClass = L"EDIT";
        style |= ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kFrame:
        windowClass = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
      case ControlKind::kLine:
        style |= SS_LEFT;
        height = 1;
        break;
      case ControlKind::kImage:
        style |= SS_LEFT;
        break;
      case ControlKind::kProgressBar:
        windowClass = PROGRESS_CLASSW;
        style &= ~static_cast<DWORD>(WS_GROUP);
        break;
    }
    const std::wstring caption(row.caption);
    HWND control = CreateWindowExW(
        exStyle, windowClass, caption.c_str(), style, PixelsFromTwips(left), PixelsFromTwips(top),
        PixelsFromTwips(row.width), height, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), ui_.instance, nullptr);
    if (control && ui_.font) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(ui_.font), FALSE);
    }
    // An edit control takes some 32,000 typed characters unless told otherwise;
    // 0 lifts that limit.
    if (control && row.kind == ControlKind::kTextBox) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (control && row.kind == ControlKind::kButton)
      SetWindowSubclass(control, &FocusBorderProc, 1, 0);
  }
}

const ControlRow* Form::RowOf(HWND control) const {
  const int id = GetDlgCtrlID(control);
  for (const ControlRow& row : rows_) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  Form* form = nullptr;
  if (message == WM_NCCREATE) {
    form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  } else {
    form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
  return form->Handle(hwnd, message, wParam, lParam);
}

LRESULT Form::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result = 0; OnMessage(message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NEXTDLGCTL: {
      // The dialog manager moves the focus this way for a label's access key.
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      if (!target) return 0;
      // A text box reached this way has its text selected, as in a dialog.
      if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
        SendMessageW(target, EM_SETSEL, 0, -1);
      }
      SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        RememberFocus();
      } else if (!HIWORD(wParam) && focus_ && IsWindow(focus_) && IsChild(hwnd, focus_)) {
        SetFocus(focus_);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      const ControlRow* row = RowOf(reinterpret_cast<HWND>(lParam));
      if (row && row->kind == ControlKind::kBanner) {
        SetBkColor(reinterpret_cast<HDC>(wParam), kBannerColour);
        return reinterpret_cast<LRESULT>(bannerBrush_.get());
      }
      if (row && row->kind == ControlKind::kLine)
        return reinterpret_cast<LRESULT>(lineBrush_.get());
      break;
    }
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      focus_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ShowModal(Form& form, Form& owner) {
  if (!form.loaded()) return;
  owner.RememberFocus();
  form.shownModal_ = true;
  form.modalEnded_ = false;
  if (owner.loaded()) EnableWindow(owner.hwnd(), FALSE);
  ShowWindow(form.hwnd(), SW_SHOW);
  RunMessageLoop(&form);
  // The owner takes input again before the form goes, so that it becomes the
  // active window.
  if (owner.loaded()) EnableWindow(owner.hwnd(), TRUE);
  form.shownModal_ = false;
  form.Destroy();
}

int RunMessageLoop(const Form* modal) {
  MSG msg{};
  for (;;) {
    if (modal && (!modal->loaded() || modal->modalEnded_)) return 0;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return 1;
    if (got == 0) {
      const int code = static_cast<int>(msg.wParam);
      if (modal) PostQuitMessage(code);
      return code;
    }
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace boxferry
