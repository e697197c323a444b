/*
 * Starts the program through its launcher and works its windows from the test process, with
 * helpers for text, files, registry values, geometry and pictures. Progress is polled: WaitUntil
 * repeats a check until it holds or time runs out, and the Program constructor uses it to find the
 * started process. Lookups of controls rest on Children, ClassOf and TextOf, which ask the live
 * windows anew and cache nothing. Text is UTF-16 inside and converted at the edges. Sizes are
 * given in twips and compared in pixels.
 */
#include "driver.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "png_writer.h"

namespace boxferry::test {

// The first call measures, the second fills. The length is passed explicitly, so no terminator is
// counted. Empty text makes the calls return 0, which yields an empty string.
std::wstring FromUtf8(std::string_view text) {
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

// Measures and fills like FromUtf8. With no flags set, characters that code page 932 lacks are
// replaced by a substitute instead of failing the call.
std::string FromWide(UINT codePage, std::wstring_view text) {
  const int count = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), count,
                      nullptr, nullptr);
  return bytes;
}

std::string ToCp932(std::wstring_view text) { return FromWide(932, text); }

std::string ToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text); }

// A path of the build host as Wine sees it: drive Z: is the host's root.
std::wstring HostPath(std::string_view path) {
  std::wstring wide = L"Z:" + FromUtf8(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

// Turns Z:\tmp\a into /tmp/a. A path without the Z: prefix only has its backslashes turned, so any
// other drive letter stays in the result.
std::string UnixPath(std::wstring_view path) {
  if (path.size() >= 2 && (path[0] == L'Z' || path[0] == L'z') && path[1] == L':') {
    path.remove_prefix(2);
  }
  std::string host = ToUtf8(path);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

// Replaces an existing file. The ASSERT leaves only this function, so the calling test runs on
// after a failed open.
void WriteBytes(const std::wstring& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << ToUtf8(path);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::wstring& path) {
  // Sharing for writing lets the file be read while the program still has it open for output.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened reads like an empty one; Exists tells the two apart.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// Works depth first, because RemoveDirectoryW removes only empty folders.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Without this the recursion would enter the folder itself and its parent. The continue
      // still goes through FindNextFileW in the loop condition.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    // The search must be closed before the folder is removed, since an open search handle keeps
    // the folder in use.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// Names without their folder, in the order the file system gives them. A missing folder gives an
// empty list.
std::vector<std::wstring> FileNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

// ---- registry of the prefix -------------------------------------------------

void SetRegistryString(const wchar_t* key, const char* name, const std::wstring& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                            nullptr),
            ERROR_SUCCESS);
  // The A function takes the data as text in the process's ANSI code page, so these bytes keep
  // their meaning where that page is 932. The size passed includes the terminating NUL, as REG_SZ
  // requires.
  const std::string data = ToCp932(value);
  RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
  RegCloseKey(handle);
}

// ---- windows of another process ---------------------------------------------

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// WM_GETTEXT is carried across processes, so this reads what a control holds
// now (an edit box's typed text, too).
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length);
  // WM_GETTEXT counts the terminator in its buffer size but not in its result, hence the extra
  // character here and the resize afterwards. The timeouts keep a hung window from blocking the
  // test for good.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, kTimeoutMs, &copied);
  text.resize(copied);
  return text;
}

// Children in z-order, which is the tab order.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// The occurrence counts from 0 and goes down only on a text match, because && skips the decrement
// otherwise. With 1, the first match lowers it to 0 and the second is returned.
HWND ChildByText(HWND parent, std::wstring_view text, int occurrence) {
  for (HWND child : Children(parent)) {
    if (TextOf(child) == text && occurrence-- == 0) return child;
  }
  return nullptr;
}

std::vector<HWND> ChildrenOfClass(HWND parent, std::wstring_view windowClass) {
  std::vector<HWND> found;
  for (HWND child : Children(parent)) {
    // Window class names are case-insensitive. The view is copied because it need not end in a
    // NUL, which _wcsicmp needs.
    if (_wcsicmp(ClassOf(child).c_str(), std::wstring(windowClass).c_str()) == 0) {
      found.push_back(child);
    }
  }
  return found;
}

// The controls that take the focus with Tab, in tab order, by their text
// (edit boxes by "<edit>").
std::vector<std::wstring> TabStops(HWND form) {
  std::vector<std::wstring> stops;
  for (HWND child : Children(form)) {
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    // This tests the control's own visible bit, so the result does not depend on whether the form
    // itself is shown.
    if (!(style & WS_TABSTOP) || !(style & WS_VISIBLE)) continue;
    stops.push_back(_wcsicmp(ClassOf(child).c_str(), L"Edit") == 0 ? L"<edit>" : TextOf(child));
  }
  return stops;
}

namespace {
// Check boxes and group boxes share the Button class, so the type bits must be compared too. They
// form a number rather than flags, hence the mask and the equality tests.
bool IsPushButton(HWND child) {
  const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
  return _wcsicmp(ClassOf(child).c_str(), L"Button") == 0 &&
         (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}
}  // namespace

std::vector<std::wstring> DefaultLookButtons(HWND form) {
  std::vector<std::wstring> found;
  for (HWND child : Children(form)) {
    if (IsPushButton(child) &&
        (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      found.push_back(TextOf(child));
    }
  }
  return found;
}

std::vector<std::wstring> DefaultLookFor(HWND focus) {
  if (focus && IsPushButton(focus)) return {TextOf(focus)};
  return {};
}

// The condition is tested before any waiting, so one that already holds returns at once. It may
// also store what it found, as the Program constructor does with the process id.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Waits until the window has been destroyed.
bool WaitGone(HWND window) {
  return WaitUntil([&] { return !IsWindow(window); });
}

// An inch has 1440 twips, so at 96 DPI a pixel is 15 twips: 1500 gives 100, and 1000 gives 66.67,
// rounded to 67.
int Pixels(int twips) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// Where CenterOnScreen puts a window of this outer size: (screen - window) in
// twips, rounded half to even, halved toward zero.
POINT CentredPlace(int width, int height) {
  HDC screen = GetDC(nullptr);
  const double twipsPerPixel = 1440.0 / GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // The detour through twips can change the pixel. At 96 DPI, a 1024 pixel screen and a 301 pixel
  // window leave 723 * 15 = 10845 twips, halved to 5422, which is 361.47 and so 361; halving 723
  // directly would round to 362.
  auto place = [&](int screenPixels, int windowPixels) {
    const long twips = std::lrint((screenPixels - windowPixels) * twipsPerPixel) / 2;
    return static_cast<LONG>(std::lround(twips / twipsPerPixel));
  };
  return {place(GetSystemMetrics(SM_CXSCREEN), width),
          place(GetSystemMetrics(SM_CYSCREEN), height)};
}

void ExpectCentred(HWND hwnd) {
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  const POINT expected = CentredPlace(outer.right - outer.left, outer.bottom - outer.top);
  EXPECT_EQ(outer.left, expected.x);
  EXPECT_EQ(outer.top, expected.y);
}

void ExpectInnerSize(HWND hwnd, int widthTwips, int heightTwips) {
  RECT inner{};
  GetClientRect(hwnd, &inner);
  // A client rectangle starts at 0, 0, so right and bottom are the width and height.
  EXPECT_EQ(inner.right, Pixels(widthTwips));
  EXPECT_EQ(inner.bottom, Pixels(heightTwips));
}

void ExpectPlace(HWND form, HWND control, const Place& twips) {
  ASSERT_NE(control, nullptr);
  RECT r{};
  GetWindowRect(control, &r);
  // Converts from screen to client coordinates, treating the rectangle as its two corner points.
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, Pixels(twips.left)) << ToUtf8(TextOf(control));
  EXPECT_EQ(r.top, Pixels(twips.top)) << ToUtf8(TextOf(control));
  EXPECT_EQ(r.right - r.left, Pixels(twips.width)) << ToUtf8(TextOf(control));
  EXPECT_EQ(r.bottom - r.top, Pixels(twips.height)) << ToUtf8(TextOf(control));
}

std::wstring ScreenshotFolder() {
  const std::wstring folder = HostPath(BOXFERRY_BINARY_DIR) + L"\\tests\\ui\\screenshots";
  // Creates missing parent folders too. The result is ignored because an existing folder is
  // reported as an error.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

// The colour the screen shows at a point of a window's inner area.
COLORREF ColourAt(HWND hwnd, int x, int y) {
  POINT point{x, y};
  ClientToScreen(hwnd, &point);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// A picture of the window as the screen shows it.
void SaveScreenshot(HWND hwnd, const std::wstring& name) {
  std::this_thread::sleep_for(300ms);  // let it paint
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(hwnd, &outer));
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // The negative height puts the top row first in memory, the order in which the loop below reads
  // the rows.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, outer.left, outer.top, SRCCOPY);
  // GDI may batch drawing calls, so the copy has to be completed before the bitmap's memory is
  // read directly.
  GdiFlush();
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes 304.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(bits) + stride * y;
    for (int x = 0; x < width; ++x) {
      // The bitmap stores blue, green, red; the picture wants red first.
      rgb.push_back(row[x * 3 + 2]);
      rgb.push_back(row[x * 3 + 1]);
      rgb.push_back(row[x * 3]);
    }
  }
  // A bitmap cannot be deleted properly while it is selected into a device context.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(WritePng(ScreenshotFolder() + L"\\" + name + L".png", width, height, rgb));
}

// ---- the program --------------------------------------------------------------

namespace {

// The test measures in the pixels the program draws in, at any DPI: an
// unaware process would see the program's windows scaled to 96 DPI.
const bool kDpiAware = SetProcessDPIAware() != FALSE;

// The process whose image is exe, or 0.
DWORD ProcessOfImage(const std::wstring& exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const std::wstring name = exe.substr(exe.find_last_of(L'\\') + 1);
  DWORD found = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    // The snapshot gives only the file name, so this is a cheap first filter. The full path
    // decides below, as a copy in another folder may run under the same name.
    if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, image, &length) &&
        _wcsicmp(image, exe.c_str()) == 0) {
      found = entry.th32ProcessID;
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

// Each early return leaves started_ false, so callers must check started() before using the
// object.
Program::Program(const std::wstring& source, const std::wstring& dataHome) {
  const std::wstring launcher = HostPath(BOXFERRY_LAUNCHER);
  const std::wstring exe = dataHome + L"\\boxferry\\Boxferry.exe";
  std::wstring command = L"\"" + launcher + L"\" \"" + FromUtf8(UnixPath(source)) + L"\"";
  // The child inherits this process's environment, so the variable is set just for the launch and
  // deleted right after it.
  SetEnvironmentVariableW(L"XDG_DATA_HOME", FromUtf8(UnixPath(dataHome)).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, which is why it gets the string's own mutable
  // buffer.
  const bool created = CreateProcessW(launcher.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, dataHome.c_str(), &startup, &info);
  SetEnvironmentVariableW(L"XDG_DATA_HOME", nullptr);
  if (!created) return;
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  // The launcher is not the program itself, so the id comes from polling for the copied image. It
  // stays 0 if none appears in time.
  WaitUntil([&] { return (processId_ = ProcessOfImage(exe)) != 0; });
  if (!processId_) return;
  // The rights match later use: waiting for the end, reading the exit code and terminating in the
  // destructor.
  process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                         processId_);
  // The pixel checks hold only if this process became DPI aware, so failing that counts as not
  // started.
  started_ = process_ != nullptr && kDpiAware;
}

// Posted, not sent, so the call returns even if the click opens a modal dialog.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void MouseClick(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// Ticks or clears a check box by clicking it.
void SetCheck(HWND box, bool ticked) {
  // A click toggles the box, so it is sent only when the state differs. Sending waits until the
  // click has been handled.
  if ((SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != ticked) {
    SendMessageW(box, BM_CLICK, 0, 0);
  }
}

// Ticking only the first and last box gives "100001". A box that is not found reads as 0, like a
// cleared one.
std::string CheckDigits(HWND dialog) {
  std::string digits;
  for (const CheckBox& check : kChecks) {
    HWND box = ChildByText(dialog, check.caption, check.occurrence);
    digits += box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? '1' : '0';
  }
  return digits;
}

// The lines of Boxferry.ini that are not empty.
std::vector<std::string> IniLines(const std::wstring& path) {
  std::vector<std::string> lines;
  const std::string text = ReadBytes(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then passes the size and
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The carriage return goes before the emptiness test, so "A=1\r\n\r\nB=2" gives just the lines
    // A=1 and B=2.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace boxferry::test
