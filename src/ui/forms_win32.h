// What the three windows share: control tables in twips and the routine that
// builds them, the twips-to-pixels conversion, CenterOnScreen, the window
// base class, modal showing and the message loop.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/scoped_win32.h"

namespace boxferry {

enum class ControlKind {
  kLabel,
  kBanner,  // a label with a thin border and a light yellow background
  kButton,
  kCheckBox,
  kTextBox,
  kFrame,
  kLine,   // a white line from (left, top) to (left + width, top), one pixel wide
  kImage,  // an image box without a picture: an empty area
  kProgressBar,
};

inline constexpr int kNoTab = -1;

// One control as a window's control table lists it. Positions and sizes are
// twips, relative to the container frame (named by container) or, when
// container is empty, to the window's inner area. Controls are placed in tab
// order, frames below all others; a label with an access key sits right
// before the control named by accessFor, so that its key moves the focus there.
struct ControlRow {
  std::wstring_view name;
  ControlKind kind;
  std::wstring_view caption;
  std::wstring_view container;
  int left;
  int top;
  int width;
  int height;
  int tab;
  int id;
  std::wstring_view accessFor = {};
};

// The one conversion from twips to pixels and back, with the system's DPI.
int PixelsFromTwips(double twips);
double TwipsFromPixels(int pixels);

// Centres the window on the primary screen (the whole screen, taskbar
// included): top, then left.
void CenterOnScreen(HWND hwnd);

// The text of a window as UTF-16, and strings for the W functions.
std::u16string WindowText(HWND hwnd);
std::wstring Wide(std::u16string_view text);

// Shared by every window of the program; Main creates and frees them.
struct UiResources {
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
};

struct FormStyle {
  const wchar_t* className;
  std::wstring_view caption;
  DWORD style;
  DWORD exStyle;
  int innerWidth;  // twips
  int innerHeight;
};

// A top-level window with a control table. Constructed first, then created
// (Create), so that the window never sends a message to an object that is
// not yet, or no longer, whole; the derived window handles clicks and closing.
class Form {
 public:
  Form(const UiResources& ui, const FormStyle& style, std::span<const ControlRow> rows);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Creates the window hidden, with its controls, centred, then runs OnLoad;
  // the form owns menu from here on. False when the window cannot be created.
  bool Create(HWND owner, HMENU menu);

  HWND hwnd() const { return hwnd_; }
  bool loaded() const { return hwnd_ != nullptr; }
  // The control with this id.
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  // Remembers the focused control, given back when the window is activated.
  void RememberFocus();
  // Unloads the form. Shown modal, it ends the modal display, and ShowModal
  // destroys the window once the owner takes input again; otherwise the
  // window is destroyed at once.
  void Unload();
  // Destroys the window at once (the exit sequence).
  void Destroy();

 protected:
  // The window and its controls exist and are not shown yet.
  virtual void OnLoad() {}
  // A control or menu item with this id sent code (BN_CLICKED, EN_CHANGE, 0
  // for a menu item).
  virtual void OnCommand(int id, int code) = 0;
  // The close box, Close on the system menu or Alt+F4.
  virtual void OnClose() = 0;
  // Any other message, before the form's own handling: true when handled,
  // with its result.
  virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                         LRESULT& /*result*/) {
    return false;
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept;
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void BuildControls();
  const ControlRow* RowOf(HWND control) const;

  friend void ShowModal(Form& form, Form& owner);
  friend int RunMessageLoop(const Form* modal);

  const UiResources& ui_;
  const FormStyle& style_;
  std::span<const ControlRow> rows_;
  HWND hwnd_ = nullptr;
  HWND focus_ = nullptr;
  ScopedBrush bannerBrush_;
  ScopedBrush lineBrush_;
  bool shownModal_ = false;
  bool modalEnded_ = false;
};

// Shows form modal to owner: the owner takes no input until the form has been
// unloaded; returns then (or when the program is ending).
void ShowModal(Form& form, Form& owner);

// The message loop of the program (modal == nullptr; returns the exit code of
// WM_QUIT) or of a form shown modal (until it is unloaded, or WM_QUIT, which
// it leaves for the outer loop).
int RunMessageLoop(const Form* modal);

}  // namespace boxferry
