// The window driver of the end-to-end tests: Boxferry.exe started in a
// folder of its own under Wine, its windows found and worked through window
// messages from this process, files and registry values of the prefix set and
// read back.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace boxferry::test {

using namespace std::chrono_literals;

inline constexpr DWORD kTimeoutMs = 15000;

// ---- text and files ---------------------------------------------------------

std::wstring FromUtf8(std::string_view text);

std::string FromWide(UINT codePage, std::wstring_view text);
std::string ToCp932(std::wstring_view text);
// For messages of failed checks.
std::string ToUtf8(std::wstring_view text);

// A path of the build host as Wine sees it: drive Z: is the host's root.
std::wstring HostPath(std::string_view path);
// And back: the host's path of a path on drive Z:.
std::string UnixPath(std::wstring_view path);

void WriteBytes(const std::wstring& path, std::string_view bytes);

bool Exists(const std::wstring& path);

std::string ReadBytes(const std::wstring& path);

void RemoveTree(const std::wstring& folder);

std::vector<std::wstring> FileNames(const std::wstring& folder);

// ---- registry of the prefix -------------------------------------------------

inline constexpr wchar_t kBeckyKey[] = L"Software\\RimArts\\Rebecca\\Settings";

inline constexpr wchar_t kInfoCarryKey[] =
    L"Software\\Sony Corporation\\infoCarry\\infoCarry Manager";

void SetRegistryString(const wchar_t* key, const char* name, const std::wstring& value);

// ---- windows of another process ---------------------------------------------

std::wstring ClassOf(HWND hwnd);

// WM_GETTEXT is carried across processes, so this reads what a control holds
// now (an edit box's typed text, too).
std::wstring TextOf(HWND hwnd);

// Children in z-order, which is the tab order.
std::vector<HWND> Children(HWND parent);

HWND ChildByText(HWND parent, std::wstring_view text, int occurrence = 0);

std::vector<HWND> ChildrenOfClass(HWND parent, std::wstring_view windowClass);

// The controls that take the focus with Tab, in tab order, by their text
// (edit boxes by "<edit>").
std::vector<std::wstring> TabStops(HWND form);

// The push buttons that wear the default-button border, by their text.
std::vector<std::wstring> DefaultLookButtons(HWND form);
// What DefaultLookButtons gives when focus has the focus: the focused push
// button alone, or none when the focus is on another kind of control.
std::vector<std::wstring> DefaultLookFor(HWND focus);

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kTimeoutMs);

// Waits until the window has been destroyed.
bool WaitGone(HWND window);

int Pixels(int twips);

// Where CenterOnScreen puts a window of this outer size: (screen - window) in
// twips, rounded half to even, halved toward zero.
POINT CentredPlace(int width, int height);

void ExpectCentred(HWND hwnd);

void ExpectInnerSize(HWND hwnd, int widthTwips, int heightTwips);

// A control's place in its window's inner area, in twips.
struct Place {
  int left, top, width, height;
};
void ExpectPlace(HWND form, HWND control, const Place& twips);

std::wstring ScreenshotFolder();

// The colour the screen shows at a point of a window's inner area.
COLORREF ColourAt(HWND hwnd, int x, int y);

// A picture of the window as the screen shows it.
void SaveScreenshot(HWND hwnd, const std::wstring& name);

// ---- controls and files of the program ----------------------------------------

void Click(HWND button);
// A click of the mouse in the middle of a control, as the user clicks: it
// reaches whatever window the screen shows there, or nothing when that
// window is disabled.
void MouseClick(HWND control);
// Ticks or clears a check box by clicking it.
void SetCheck(HWND box, bool ticked);
// The check boxes of the settings dialog as option digits, in kChecks order.
std::string CheckDigits(HWND dialog);

// The lines of Boxferry.ini that are not empty.
std::vector<std::string> IniLines(const std::wstring& path);

// ---- the program ------------------------------------------------------------

inline constexpr std::wstring_view kMainCaption = L"Boxferry";
inline constexpr std::wstring_view kBanner =
    L"Becky! から\u3000InfoCarry Manager へﾒｰﾙを転送します。";
inline constexpr std::wstring_view kOptionCaption = L"環境設定";
inline constexpr std::wstring_view kVertionCaption = L"Boxferryのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr std::wstring_view kExecCaption = L"変            換(&V)";
inline constexpr std::wstring_view kOptionButton = L"設定(S)";
inline constexpr std::wstring_view kEndButton = L"終了(&X)";
inline constexpr std::wstring_view kOkButton = L"OK(&O)";
inline constexpr std::wstring_view kCancelButton = L"ｷｬﾝｾﾙ(&X)";
inline constexpr std::wstring_view kResetButton = L"標準の設定に戻す。(&A)";
inline constexpr std::wstring_view kProgressCaption = L"変換中";
inline constexpr std::wstring_view kProgressClass = L"Boxferry.frmProgress";
inline constexpr std::wstring_view kStopButton = L"中止(&C)";
inline constexpr std::wstring_view kAnkCaption = L"全角文字を半角文字に変換する。(\"ア\" →\"ｱ\")";

// The six check boxes in the order of the option digits: TITLE 1-4, DETAIL 1-2.
struct CheckBox {
  std::wstring_view caption;
  int occurrence;
};
inline constexpr CheckBox kChecks[] = {
    {L"日付(mm.dd) +", 0}, {L"時間(hhmm) +", 0},
    {kAnkCaption, 0},      {L"空白文字を取り除く(すべての空白を削除)", 0},
    {kAnkCaption, 1},      {L"行先頭の空白を取り除く", 0},
};
// The box of the DECODE key, which the settings dialog shows after them.
inline constexpr std::wstring_view kDecodeCaption = L"件名と本文をMIMEﾃﾞｺｰﾄﾞする(&M)";

// Boxferry.exe started as a Linux user starts it: through tools/boxferry-wine
// with source, a Unix program that Wine runs outside itself, so no process
// handle comes back. The launcher, its XDG_DATA_HOME set to dataHome, copies
// source into dataHome\boxferry and starts the copy, whose process is found
// by the path of its image.
class Program {
 public:
  Program(const std::wstring& source, const std::wstring& dataHome);
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, kTimeoutMs);
    }
    CloseHandle(process_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return started_; }
  bool Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

  // A visible top-level window of the program; windowClass "" matches any
  // class but the dialog class #32770, owner nullptr any owner.
  HWND Find(std::wstring_view caption, std::wstring_view windowClass = L"",
            HWND owner = nullptr) const {
    struct Search {
      DWORD pid;
      std::wstring_view caption, windowClass;
      HWND owner, found;
    } search{processId_, caption, windowClass, owner, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(lParam);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          if (pid != s.pid || !IsWindowVisible(hwnd)) return TRUE;
          const std::wstring found = ClassOf(hwnd);
          if (s.windowClass.empty() ? found == L"#32770" : found != s.windowClass) {
            return TRUE;
          }
          if (s.owner && GetWindow(hwnd, GW_OWNER) != s.owner) return TRUE;
          if (!s.caption.empty() && TextOf(hwnd) != s.caption) return TRUE;
          s.found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND Wait(std::wstring_view caption, std::wstring_view windowClass = L"", HWND owner = nullptr,
            DWORD timeoutMs = kTimeoutMs) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = Find(caption, windowClass, owner)) != nullptr; }, timeoutMs);
    return found;
  }

  HWND MainWindow() const { return Wait(kMainCaption); }
  HWND MessageBox() const { return Wait(kMainCaption, L"#32770"); }

  // The control with the keyboard focus (all windows of the program live on
  // its one thread, the main window's).
  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!threadId_) {
      HWND main = Find(kMainCaption);
      threadId_ = main ? GetWindowThreadProcessId(main, nullptr) : 0;
    }
    return threadId_ && GetGUIThreadInfo(threadId_, &info) ? info.hwndFocus : nullptr;
  }

  bool WaitFocus(HWND control) const {
    return WaitUntil([&] { return Focus() == control; });
  }

  // A key pressed on the focused control.
  void Key(WPARAM key) const {
    const LPARAM scan =
        static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC));
    PostMessageW(Focus(), WM_KEYDOWN, key, 1 | (scan << 16));
  }
  // Alt and a letter.
  void AltKey(wchar_t letter) const { PostMessageW(Focus(), WM_SYSCHAR, letter, 1 | (1 << 29)); }
  // The menu item with access key item of the menu with access key menu.
  void Menu(wchar_t menu, wchar_t item) const {
    HWND owner = GetAncestor(Focus(), GA_ROOT);
    AltKey(menu);
    Wait(L"", L"#32768");  // the menu is open
    PostMessageW(owner, WM_CHAR, item, 1);
  }
  // Tab, and wait until the focus has moved (so every key before it has been
  // handled, too); returns the newly focused control.
  HWND Tab() const {
    HWND before = Focus();
    Key(VK_TAB);
    WaitUntil([&] { return Focus() != before; });
    return Focus();
  }

  // Ends within the timeout with exit code 0.
  bool EndsCleanly() const {
    if (WaitForSingleObject(process_, kTimeoutMs) != WAIT_OBJECT_0) return false;
    DWORD code = 1;
    GetExitCodeProcess(process_, &code);
    return code == 0;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  mutable DWORD threadId_ = 0;
  bool started_ = false;
};

}  // namespace boxferry::test
