// Boxferry.exe worked as a user would, through window messages: each test
// sets the registry values of Becky! and infoCarry Manager in the prefix,
// starts the program through the launcher, which copies it into a fresh
// folder (its user's folder, XDG_DATA_HOME/boxferry), and drives its windows.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver.h"

namespace boxferry::test {
namespace {

constexpr char kMailbox[] =
    "From: sender@example.com\r\n"
    "Subject: Re: test\r\n"
    "Date: 18 Aug 2000 05:47:32 +0900\r\n"
    "\r\n"
    "Hello\r\n"
    "   indented  \r\n"
    ".\r\n";

const std::wstring kMemoName = L"001 08.18 0547 Retest" + std::wstring(19, L' ') + L".txt";

// The program the UiTest cases start: the one built here, or the one that
// BOXFERRY_TEST_EXE names (the packaging check's unpacked ZIP).
std::string ProgramUnderTest() {
  const char* named = std::getenv("BOXFERRY_TEST_EXE");
  return named != nullptr && *named != '\0' ? named : BOXFERRY_EXE;
}

class UiTest : public ::testing::Test {
 protected:
  std::wstring home;       // the launcher's XDG_DATA_HOME
  std::wstring folder;     // the program's folder, where the launcher copies it
  std::wstring becky;      // Becky! home folder, with a mailbox in User0
  std::wstring infoCarry;  // infoCarry Manager home folder

  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    home = HostPath(BOXFERRY_BINARY_DIR) + L"\\tests\\ui\\work\\" + FromUtf8(test->name());
    RemoveTree(home);
    folder = home + L"\\boxferry";
    becky = home + L"\\becky\\";
    infoCarry = home + L"\\infoCarry";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (becky + L"User0").c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, infoCarry.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
    WriteBytes(becky + L"User0\\InBox.mbx", kMailbox);
    SetRegistryString(kBeckyKey, "HomeDir", becky);
    SetRegistryString(kInfoCarryKey, "HomePath", infoCarry);
  }

  void TearDown() override {
    // Leave the prefix's registry as other tests expect it: without these.
    RegDeleteKeyW(HKEY_CURRENT_USER, kBeckyKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kInfoCarryKey);
  }

  std::wstring Ini() const { return folder + L"\\Boxferry.ini"; }
  void WriteIni(std::string_view text) { WriteBytes(Ini(), text); }

  std::unique_ptr<Program> Start() {
    auto program = std::make_unique<Program>(HostPath(ProgramUnderTest()), home);
    EXPECT_TRUE(program->started());
    return program;
  }

  // Opens the settings dialog with its button and returns it once shown.
  HWND OpenOption(const Program& program) {
    HWND main = program.MainWindow();
    Click(ChildByText(main, kOptionButton));
    HWND dialog = program.Wait(kOptionCaption);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  // Presses Enter on the convert button, which has the focus at start, and
  // returns the message box that the run shows (nullptr when none came).
  HWND ConvertByEnter(Program& program) {
    HWND main = program.MainWindow();
    if (main == nullptr || !program.WaitFocus(ChildByText(main, kExecCaption))) return nullptr;
    program.Key(VK_RETURN);
    return program.MessageBox();
  }

  // Converts with the convert button, checks the completion message, closes it.
  void Convert(const Program& program) {
    HWND main = program.MainWindow();
    Click(ChildByText(main, kExecCaption));
    HWND box = program.MessageBox();
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(box));
  }
};

TEST(ProgramResources, IconManifestAndVersionRecord) {
  const std::wstring exe = HostPath(BOXFERRY_EXE);
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);

  // Five images, 16 to 256 pixels, in 32-bit colour with alpha; the largest
  // as PNG, the others as bitmaps.
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const uint8_t*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  ASSERT_EQ(directory[4] | (directory[5] << 8), 5);  // images in the group
  std::vector<int> sizes;
  for (int i = 0; i < 5; ++i) {
    const uint8_t* entry = directory + 6 + 14 * i;  // GRPICONDIRENTRY
    const int size = entry[0] == 0 ? 256 : entry[0];
    sizes.push_back(size);
    EXPECT_EQ(entry[1], entry[0]);
    EXPECT_EQ(entry[6] | (entry[7] << 8), 32);  // bits per pixel
    const int iconId = entry[12] | (entry[13] << 8);
    HRSRC icon = FindResourceW(module, MAKEINTRESOURCEW(iconId), RT_ICON);
    ASSERT_NE(icon, nullptr);
    const auto* image = static_cast<const uint8_t*>(LockResource(LoadResource(module, icon)));
    if (size == 256) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(image) + 1, 3), "PNG");
      continue;
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image);
    EXPECT_EQ(header->biWidth, size);
    EXPECT_EQ(header->biBitCount, 32);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
  // Windows picks the image of the size it asks for.
  for (int size : {16, 24, 32, 48, 256}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmBitsPixel, 32) << size;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }

  // The manifest asks for Common Controls 6 and declares DPI awareness.
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> version(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, version.data()));
  wchar_t* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\041104B0\\ProductName",
                             reinterpret_cast<void**>(&value), &length));
  EXPECT_STREQ(value, L"Boxferry");
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\041104B0\\FileVersion",
                             reinterpret_cast<void**>(&value), &length));
  EXPECT_STREQ(value, L"0.01");
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\041104B0\\FileDescription",
                             reinterpret_cast<void**>(&value), &length));
  EXPECT_EQ(std::wstring_view(value), kBanner);
}

TEST_F(UiTest, MainWindowLayoutAndStylesAndTheExitButtonEndsTheProgram) {
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);

  const LONG style = GetWindowLongW(main, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_APPWINDOW);  // in the taskbar
  EXPECT_EQ(GetWindow(main, GW_OWNER), nullptr);
  ExpectInnerSize(main, 4935, 2310);
  ExpectCentred(main);

  HWND banner = ChildByText(main, kBanner);
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(GetWindowLongW(banner, GWL_STYLE) & WS_BORDER);
  EXPECT_EQ(GetWindowLongW(banner, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
  ExpectPlace(main, ChildByText(main, kExecCaption), {60, 600, 4815, 735});
  ExpectPlace(main, ChildByText(main, kOptionButton), {60, 1560, 2355, 615});
  ExpectPlace(main, ChildByText(main, kEndButton), {2520, 1560, 2355, 615});
  EXPECT_EQ(TabStops(main),
            (std::vector<std::wstring>{std::wstring(kExecCaption), std::wstring(kOptionButton),
                                       std::wstring(kEndButton)}));
  EXPECT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));
  // The dialog manager restyles the buttons just after the focus has moved.
  const std::vector<std::wstring> execLook{std::wstring(kExecCaption)};
  WaitUntil([&] { return DefaultLookButtons(main) == execLook; });
  EXPECT_EQ(DefaultLookButtons(main), execLook);

  // Wine keeps menus inside their process: the menu bar is worked through its
  // access keys (Alt+F, Alt+H and the items' letters) in the other tests.
  EXPECT_NE(GetMenu(main), nullptr);

  SaveScreenshot(main, L"frmMain");
  EXPECT_EQ(ColourAt(banner, 2, 2), RGB(255, 255, 128));  // light yellow inside the border

  // The settings dialog was never opened; the program still ends.
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
  EXPECT_FALSE(Exists(Ini()));
}

// What a message box shows: its texts, its buttons, and whether it has an icon.
struct MessageBoxParts {
  std::vector<std::wstring> texts;
  std::vector<std::wstring> buttons;
  bool icon = false;
};

MessageBoxParts PartsOf(HWND box) {
  MessageBoxParts parts;
  for (HWND child : Children(box)) {
    if (!IsWindowVisible(child)) continue;
    if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0) parts.buttons.push_back(TextOf(child));
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0) continue;
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      if (SendMessageW(child, STM_GETICON, 0, 0) != 0) parts.icon = true;
    } else {
      parts.texts.push_back(TextOf(child));
    }
  }
  return parts;
}

TEST_F(UiTest, EnterRightAfterStartConvertsAndTheMenuEndsTheProgram) {
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));
  program->Key(VK_RETURN);

  // A short run looks as it always did: no progress window from the key to
  // the completion message.
  HWND box = nullptr;
  bool progressShown = false;
  WaitUntil([&] {
    progressShown |= program->Find(kProgressCaption, kProgressClass) != nullptr;
    return (box = program->Find(kMainCaption, L"#32770")) != nullptr;
  });
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(progressShown);
  EXPECT_EQ(program->Find(kProgressCaption, kProgressClass), nullptr);
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_EQ(GetWindow(box, GW_OWNER), main);
  const MessageBoxParts parts = PartsOf(box);
  EXPECT_EQ(parts.texts,
            std::vector<std::wstring>{L"変換処理が終了しました。\n作成したメモ: 1 件"});
  EXPECT_EQ(parts.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_FALSE(parts.icon) << "the message has no icon";
  SaveScreenshot(box, L"completion");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));

  // All six options are on without a settings file.
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky1"), std::vector<std::wstring>{kMemoName});
  EXPECT_EQ(ReadBytes(infoCarry + L"\\Becky1\\" + kMemoName), "Hello\r\nindented\r\n");
  EXPECT_FALSE(Exists(infoCarry + L"\\Becky2"));

  program->Menu(L'f', L'x');  // ﾌｧｲﾙ(&F), 終了(&X)
  EXPECT_TRUE(program->EndsCleanly());
}

TEST_F(UiTest, AltSDoesNothingAltVConvertsAndTheCloseBoxEndsTheProgram) {
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));

  program->AltKey(L's');
  EXPECT_EQ(program->Tab(), ChildByText(main, kOptionButton));  // Alt+S has been handled
  // The default-button border moved with the focus, once the dialog manager
  // has restyled the buttons, just after the focus.
  const std::vector<std::wstring> optionLook{std::wstring(kOptionButton)};
  WaitUntil([&] { return DefaultLookButtons(main) == optionLook; });
  EXPECT_EQ(DefaultLookButtons(main), optionLook);
  EXPECT_EQ(program->Find(kOptionCaption), nullptr);

  program->AltKey(L'v');
  HWND box = program->MessageBox();
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky1"), std::vector<std::wstring>{kMemoName});

  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(program->EndsCleanly());
}

// The bundled example, converted with the options on as they start without a
// settings file. tools/check-packages.sh compares the memos, left in this
// test's folder, with the native converter's.
TEST_F(UiTest, ConvertsTheExample) {
  SetRegistryString(kBeckyKey, "HomeDir", HostPath(BOXFERRY_SOURCE_DIR "/examples/becky/"));
  auto program = Start();
  ASSERT_NE(program->MainWindow(), nullptr);
  Convert(*program);
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky1").size(), 3u);
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky4").size(), 8u);
  Click(ChildByText(program->MainWindow(), kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

TEST_F(UiTest, SettingsDialogShowsTheStoredOptionsAndOkStoresTheChanges) {
  const std::string stored =
      "[PATH]\r\nAPPATH0=C:\\stored\\\r\n[CONVERT]\r\nTITLE=0101\r\nDETAIL=10\r\n";
  WriteIni(stored);
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));
  program->Menu(L'f', L'o');  // ﾌｧｲﾙ(&F), 環境設定(&O)
  HWND dialog = program->Wait(kOptionCaption);
  ASSERT_NE(dialog, nullptr);

  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);  // the close box
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  const LONG exStyle = GetWindowLongW(dialog, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), main);  // so not in the taskbar
  EXPECT_FALSE(IsWindowEnabled(main));
  ExpectInnerSize(dialog, 8835, 6360);
  ExpectCentred(dialog);
  // The decoding box: a second row of the body frame, which grew by 420 twips
  // and pushed the two buttons down; everything above stays where it was.
  ExpectPlace(dialog, ChildByText(dialog, L"ﾒｰﾙ内容の編集方法"), {180, 4080, 8475, 1275});
  ExpectPlace(dialog, ChildByText(dialog, kDecodeCaption), {180 + 360, 4080 + 780, 7800, 375});
  ExpectPlace(dialog, ChildByText(dialog, kChecks[4].caption, kChecks[4].occurrence),
              {180 + 360, 4080 + 360, 4095, 375});
  ExpectPlace(dialog, ChildByText(dialog, kChecks[5].caption), {180 + 4800, 4080 + 300, 2655, 375});
  ExpectPlace(dialog, ChildByText(dialog, L"ﾀｲﾄﾙの編集方法"), {180, 2040, 8475, 1755});
  ExpectPlace(dialog, ChildByText(dialog, kOkButton), {5400, 5520, 1515, 615});
  ExpectPlace(dialog, ChildByText(dialog, kCancelButton), {7140, 5520, 1515, 615});

  for (std::wstring_view caption :
       {L"ﾊﾟｽの設定", L"Becky!(&B) ", L"InfoCarry(&I) ", L"ﾀｲﾄﾙの編集方法", L"ﾀｲﾄﾙ(&T):",
        L"SEQ(3桁) +", L"Subject(件名)", L"Subject(件名)の編集:", L"ﾒｰﾙ内容の編集方法"}) {
    EXPECT_NE(ChildByText(dialog, caption), nullptr) << ToUtf8(caption);
  }
  // Every control inside a frame lies above it, or the frame would hide it.
  const std::vector<HWND> children = Children(dialog);
  for (size_t f = 0; f < children.size(); ++f) {
    if ((GetWindowLongW(children[f], GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX ||
        _wcsicmp(ClassOf(children[f]).c_str(), L"Button") != 0) {
      continue;
    }
    RECT frame{};
    GetWindowRect(children[f], &frame);
    for (size_t c = f + 1; c < children.size(); ++c) {
      RECT control{}, overlap{};
      GetWindowRect(children[c], &control);
      EXPECT_FALSE(IntersectRect(&overlap, &frame, &control) && EqualRect(&overlap, &control))
          << ToUtf8(TextOf(children[c])) << " lies below " << ToUtf8(TextOf(children[f]));
    }
  }
  const std::vector<HWND> edits = ChildrenOfClass(dialog, L"Edit");
  ASSERT_EQ(edits.size(), 2u);
  for (HWND edit : edits) {
    EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE);
    // No length limit: more than the edit control's default of 30,000 or 32,767.
    EXPECT_GE(static_cast<size_t>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)), size_t{0x7FFFFFFE});
  }
  EXPECT_EQ(TextOf(edits[0]), L"C:\\stored\\");
  EXPECT_EQ(TextOf(edits[1]), infoCarry + L"\\");
  EXPECT_EQ(CheckDigits(dialog), "010110");
  HWND decode = ChildByText(dialog, kDecodeCaption);
  EXPECT_EQ(SendMessageW(decode, BM_GETCHECK, 0, 0), BST_UNCHECKED);  // no DECODE key: off
  SaveScreenshot(dialog, L"frmOption");
  // Line1: one white pixel row across Frame1, (300, 720) to (8160, 720) in it.
  const int lineTop = Pixels(2040 + 720);
  for (int x : {Pixels(180 + 300), Pixels(180 + 4000), Pixels(180 + 8160) - 1}) {
    EXPECT_EQ(ColourAt(dialog, x, lineTop), RGB(255, 255, 255)) << x;
    EXPECT_NE(ColourAt(dialog, x, lineTop + 1), RGB(255, 255, 255)) << x;
  }

  // Tab order, walked with the Tab key from the first control.
  const std::vector<std::wstring> order{L"<edit>",
                                        L"...",
                                        L"<edit>",
                                        L"...",
                                        std::wstring(kResetButton),
                                        L"日付(mm.dd) +",
                                        L"時間(hhmm) +",
                                        std::wstring(kAnkCaption),
                                        L"空白文字を取り除く(すべての空白を削除)",
                                        std::wstring(kAnkCaption),
                                        L"行先頭の空白を取り除く",
                                        std::wstring(kDecodeCaption),
                                        std::wstring(kOkButton),
                                        std::wstring(kCancelButton)};
  EXPECT_EQ(TabStops(dialog), order);
  ASSERT_TRUE(program->WaitFocus(edits[0]));
  HWND cancel = ChildByText(dialog, kCancelButton);
  // The default-button border is on the focused push button only.
  for (size_t i = 1; i < order.size(); ++i) {
    HWND focus = program->Tab();
    EXPECT_EQ(DefaultLookButtons(dialog), DefaultLookFor(focus)) << ToUtf8(order[i]);
  }
  EXPECT_EQ(program->Focus(), cancel);
  EXPECT_EQ(program->Tab(), edits[0]);  // round again

  // The access keys of the labels move the focus to their boxes.
  program->AltKey(L'i');
  EXPECT_TRUE(program->WaitFocus(edits[1]));
  program->AltKey(L't');
  EXPECT_TRUE(program->WaitFocus(ChildByText(dialog, kChecks[0].caption)));
  // The decoding box's own key ticks it, as a click does.
  program->AltKey(L'm');
  EXPECT_TRUE(program->WaitFocus(decode));
  EXPECT_TRUE(WaitUntil([&] { return SendMessageW(decode, BM_GETCHECK, 0, 0) == BST_CHECKED; }));

  SetCheck(ChildByText(dialog, kChecks[0].caption), true);
  SetCheck(ChildByText(dialog, kChecks[1].caption), false);
  // Ticked without a click, as an accessibility tool may: OK stores what is shown.
  SendMessageW(ChildByText(dialog, kChecks[5].caption), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(edits[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"  C:\\typed  "));

  // Enter on a text box and Esc anywhere do nothing.
  program->AltKey(L'b');
  ASSERT_TRUE(program->WaitFocus(edits[0]));
  program->Key(VK_RETURN);
  program->Key(VK_ESCAPE);
  program->Tab();
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(ReadBytes(Ini()), stored);

  // Enter on the focused OK button stores the five keys in order.
  while (program->Focus() != ChildByText(dialog, kOkButton)) program->Tab();
  program->Key(VK_RETURN);
  ASSERT_TRUE(WaitGone(dialog));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));
  EXPECT_EQ(IniLines(Ini()),
            (std::vector<std::string>{"[PATH]", "APPATH0=C:\\typed",
                                      "APPATH1=" + ToCp932(infoCarry) + "\\", "[CONVERT]",
                                      "TITLE=1001", "DETAIL=11", "DECODE=1"}));

  // Reopened: what was stored, centred again although it was moved before.
  dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(ChildrenOfClass(dialog, L"Edit")[0]), L"C:\\typed");
  EXPECT_EQ(CheckDigits(dialog), "100111");
  EXPECT_EQ(SendMessageW(ChildByText(dialog, kDecodeCaption), BM_GETCHECK, 0, 0), BST_CHECKED);
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));
  dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  ExpectCentred(dialog);
  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));

  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

TEST_F(UiTest, CancelAfterResetKeepsTheRegistryFoldersForThisRunOnly) {
  const std::string stored =
      "[PATH]\r\nAPPATH0=C:\\nowhere\\\r\nAPPATH1=C:\\nowhere\\\r\n[CONVERT]\r\nTITLE=1111\r\n"
      "DETAIL=11\r\n";
  WriteIni(stored);
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  HWND dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  std::vector<HWND> edits = ChildrenOfClass(dialog, L"Edit");
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(TextOf(edits[0]), L"C:\\nowhere\\");

  Click(ChildByText(dialog, kResetButton));
  EXPECT_TRUE(WaitUntil([&] { return TextOf(edits[0]) == becky; }));
  EXPECT_EQ(TextOf(edits[1]), infoCarry + L"\\");
  SetCheck(ChildByText(dialog, kChecks[0].caption), false);
  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));
  EXPECT_EQ(ReadBytes(Ini()), stored);

  // Reopened: the folders of this run, the options as stored.
  dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  edits = ChildrenOfClass(dialog, L"Edit");
  EXPECT_EQ(TextOf(edits[0]), becky);
  EXPECT_EQ(TextOf(edits[1]), infoCarry + L"\\");
  EXPECT_EQ(CheckDigits(dialog), "111111");
  // Closing from the title bar is Cancel, too.
  SetCheck(ChildByText(dialog, kChecks[0].caption), false);
  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitGone(dialog));
  EXPECT_EQ(ReadBytes(Ini()), stored);

  // The conversion of this run uses the registry's folders.
  Convert(*program);
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky1"), std::vector<std::wstring>{kMemoName});

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program->EndsCleanly());
  EXPECT_EQ(ReadBytes(Ini()), stored);
}

TEST_F(UiTest, FolderPickerSetsTheFolderAtOnceAndCancelKeepsItOutOfTheFile) {
  const std::string stored = "[PATH]\r\nAPPATH0=C:\\nowhere\\\r\n";
  WriteIni(stored);
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  HWND dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  HWND edit = ChildrenOfClass(dialog, L"Edit")[0];

  auto openPicker = [&] {
    Click(ChildByText(dialog, L"..."));
    HWND picker = program->Wait(L"", L"#32770", dialog);  // owned by the settings dialog
    EXPECT_NE(picker, nullptr);
    if (picker) {
      EXPECT_NE(ChildByText(picker, L"フォルダを選択してください"), nullptr);
      EXPECT_FALSE(IsWindowEnabled(dialog));
    }
    return picker;
  };

  // Cancelled: nothing changes.
  HWND picker = openPicker();
  ASSERT_NE(picker, nullptr);
  PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(picker));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
  EXPECT_EQ(TextOf(edit), L"C:\\nowhere\\");

  // The tree's root, the desktop, chosen: its folder with a backslash added.
  picker = openPicker();
  ASSERT_NE(picker, nullptr);
  HWND tree = ChildrenOfClass(picker, L"SysTreeView32").at(0);
  const LPARAM root = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  ASSERT_NE(root, 0);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, root);
  PostMessageW(picker, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(picker));
  wchar_t desktop[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop), S_OK);
  const std::wstring chosen = std::wstring(desktop) + L"\\";
  EXPECT_TRUE(WaitUntil([&] { return TextOf(edit) == chosen; })) << ToUtf8(TextOf(edit));

  // Cancel: the folder stays for this run, the file keeps the old one.
  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));
  EXPECT_EQ(ReadBytes(Ini()), stored);
  dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(ChildrenOfClass(dialog, L"Edit")[0]), chosen);
  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));

  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
  EXPECT_EQ(ReadBytes(Ini()), stored);
}

TEST_F(UiTest, VersionDialogIsModalCentredAndClosedByItsButton) {
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  for (int opening = 0; opening < 2; ++opening) {
    program->Menu(L'h', L'a');  // ﾍﾙﾌﾟ(&H), ﾊﾞｰｼﾞｮﾝ情報(&A)
    HWND dialog = program->Wait(kVertionCaption);
    ASSERT_NE(dialog, nullptr);
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_FALSE(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main));
    ExpectInnerSize(dialog, 6120, 1200);
    ExpectCentred(dialog);
    EXPECT_NE(ChildByText(dialog, L"Boxferry Version 0.01"), nullptr);
    HWND ok = ChildByText(dialog, L"OK");
    EXPECT_EQ(TabStops(dialog), std::vector<std::wstring>{L"OK"});
    ASSERT_TRUE(program->WaitFocus(ok));
    if (opening == 0) {
      SaveScreenshot(dialog, L"frmVertion");
      SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      program->Key(VK_RETURN);
    } else {
      Click(ok);
    }
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));
  }
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// A close that another program sends (SendMessage, not posted) ends each
// dialog at once, with no other message to wake the program.
TEST_F(UiTest, ACloseSentByAnotherProgramEndsEachDialogAtOnce) {
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  auto sendClose = [](HWND window) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &result);
  };

  HWND dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  // Off the text box, whose blinking caret would keep waking the program.
  program->AltKey(L't');
  ASSERT_TRUE(program->WaitFocus(ChildByText(dialog, kChecks[0].caption)));
  std::this_thread::sleep_for(300ms);
  sendClose(dialog);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 1000));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));
  EXPECT_FALSE(Exists(Ini()));  // closing is Cancel

  program->Menu(L'h', L'a');
  dialog = program->Wait(kVertionCaption);
  ASSERT_NE(dialog, nullptr);
  std::this_thread::sleep_for(300ms);
  sendClose(dialog);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 1000));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));

  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// A memo that cannot be written is named in the completion message, below
// the usual text; caption, button and icon stay as they are.
TEST_F(UiTest, TheCompletionMessageNamesWhatFailed) {
  // Folders hold both names the memo could take.
  for (const std::wstring& name : {kMemoName, std::wstring(L"001.txt")}) {
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (infoCarry + L"\\Becky1\\" + name).c_str(), nullptr),
              ERROR_SUCCESS);
  }
  auto program = Start();
  HWND main = program->MainWindow();
  HWND box = ConvertByEnter(*program);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(box), L"Boxferry");
  const MessageBoxParts parts = PartsOf(box);
  EXPECT_EQ(parts.texts,
            std::vector<std::wstring>{
                L"変換処理が終了しました。\n作成したメモ: 0 件\n\n作成できなかったメモ: 1 件"});
  EXPECT_EQ(parts.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_FALSE(parts.icon);
  SaveScreenshot(box, L"completion-failed");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_TRUE(FileNames(infoCarry + L"\\Becky1").empty());  // folders only

  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// With no mailbox in any slot and no infoCarry Manager home folder, the
// completion message names both below its usual text, each with where to set
// it.
TEST_F(UiTest, TheCompletionMessageNamesWhatWasMissing) {
  ASSERT_TRUE(DeleteFileW((becky + L"User0\\InBox.mbx").c_str()));
  const std::wstring absent = folder + L"\\absent";
  SetRegistryString(kInfoCarryKey, "HomePath", absent);
  auto program = Start();
  HWND main = program->MainWindow();
  HWND box = ConvertByEnter(*program);
  ASSERT_NE(box, nullptr);
  const MessageBoxParts parts = PartsOf(box);
  EXPECT_EQ(
      parts.texts,
      std::vector<std::wstring>{
          L"変換処理が終了しました。\n作成したメモ: 0 件\n\nメールボックスのあるスロット: なし "
          L"(最初に探したファイル: " +
          becky +
          L"User0\\InBox.mbx)\n設定(S) で Becky! のフォルダを指定してください。"
          L"\n見つからなかった InfoCarry Manager のフォルダ: " +
          absent + L"\\\n設定(S) で InfoCarry Manager のフォルダを指定してください。"});
  EXPECT_FALSE(parts.icon);
  SaveScreenshot(box, L"completion-missing");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// Mail still MIME-encoded, converted with decoding off: the completion
// message names the settings dialog's decoding box.
TEST_F(UiTest, MailStillEncodedPointsToTheDecodingBox) {
  WriteBytes(
      becky + L"User0\\InBox.mbx",
      "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n\r\nx\r\n.\r\n" + std::string(kMailbox));
  auto program = Start();
  HWND main = program->MainWindow();
  HWND box = ConvertByEnter(*program);
  ASSERT_NE(box, nullptr);
  // The box as the user reads it, without its access key.
  std::wstring caption(kDecodeCaption);
  caption.erase(caption.find(L"(&"));
  EXPECT_EQ(PartsOf(box).texts,
            std::vector<std::wstring>{L"変換処理が終了しました。\n作成したメモ: 2 件\n\n"
                                      L"MIME で符号化されたメール: 1 通 (設定の「" +
                                      caption + L"」で読めるようになります)"});
  SaveScreenshot(box, L"completion-encoded");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// OK when Boxferry.ini cannot be written (a folder stands in its place): a
// message box names the file, the dialog stays open, and Cancel closes it.
TEST_F(UiTest, SettingsThatCannotBeSavedAreReportedAndTheDialogStays) {
  ASSERT_TRUE(CreateDirectoryW(Ini().c_str(), nullptr));
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  HWND dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  Click(ChildByText(dialog, kOkButton));

  HWND box = program->MessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(box), L"Boxferry");
  EXPECT_EQ(GetWindow(box, GW_OWNER), dialog);
  const MessageBoxParts parts = PartsOf(box);
  EXPECT_EQ(parts.texts,
            std::vector<std::wstring>{
                L"設定を保存できませんでした。\n\n保存できなかったファイル: " + Ini()});
  EXPECT_EQ(parts.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(parts.icon);
  SaveScreenshot(box, L"settings-not-saved");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_TRUE(IsWindowVisible(dialog));

  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));
  EXPECT_TRUE(FileNames(Ini()).empty());
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// A folder where the lock file belongs keeps runs apart no more: the run is
// refused with a message box that names it, and nothing is written.
TEST_F(UiTest, ALockFileThatIsNoFileRefusesTheRun) {
  const std::wstring lock = infoCarry + L"\\~boxferry.lock";
  ASSERT_TRUE(CreateDirectoryW(lock.c_str(), nullptr));
  auto program = Start();
  HWND main = program->MainWindow();
  HWND box = ConvertByEnter(*program);
  ASSERT_NE(box, nullptr);
  const MessageBoxParts parts = PartsOf(box);
  EXPECT_EQ(
      parts.texts,
      std::vector<std::wstring>{
          L"同時実行の確認に使うファイルが通常のファイルではない (フォルダやリンクなど) ため、"
          L"変換しませんでした。削除してから変換してください。\n\nファイル: " +
          lock});
  EXPECT_TRUE(parts.icon);
  SaveScreenshot(box, L"run-refused-lock");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_FALSE(Exists(infoCarry + L"\\Becky1"));
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// Another run holding the infoCarry Manager home folder (its lock file's
// byte-range lock) refuses the run with a message box that names the folder;
// nothing is written. Once it lets go, the run converts.
TEST_F(UiTest, ARunRefusedByAnotherSaysSoAndChangesNothing) {
  HANDLE held = CreateFileW((infoCarry + L"\\~boxferry.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  auto program = Start();
  HWND main = program->MainWindow();
  HWND box = ConvertByEnter(*program);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(box), L"Boxferry");
  EXPECT_EQ(GetWindow(box, GW_OWNER), main);
  const MessageBoxParts parts = PartsOf(box);
  EXPECT_EQ(parts.texts,
            std::vector<std::wstring>{L"別の変換処理が実行中のため、変換しませんでした。\n\n"
                                      L"実行中の InfoCarry Manager のフォルダ: " +
                                      infoCarry + L"\\"});
  EXPECT_EQ(parts.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(parts.icon);
  SaveScreenshot(box, L"run-refused");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_FALSE(Exists(infoCarry + L"\\Becky1"));

  CloseHandle(held);
  Convert(*program);
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky1"), std::vector<std::wstring>{kMemoName});
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// ---- a long run ----------------------------------------------------------------

// The body of each message of LongMailbox, as its memo holds it: about a
// kilobyte, so that the mailbox is read a little at a time, memo by memo.
const std::string kLongBody = "line one\r\n" + std::string(1000, 'x') + "\r\n";

// A mailbox of count messages without a Date line, each a memo of kLongBody.
std::string LongMailbox(int count) {
  std::string mailbox;
  for (int i = 1; i <= count; ++i) {
    mailbox += "Subject: m" + std::to_string(i) + "\r\n\r\n" + kLongBody + ".\r\n";
  }
  return mailbox;
}

// The number N a label "<before>N 件" shows; -1 for another text.
int CountShown(HWND label, std::wstring_view before) {
  const std::wstring text = TextOf(label);
  if (!text.starts_with(before) || !text.ends_with(L" 件")) return -1;
  return _wtoi(text.c_str() + before.size());
}

// The number a label "作成したメモ: N 件" shows; -1 for another text.
int MemosShown(HWND label) { return CountShown(label, L"作成したメモ: "); }

// The progress window of a run in progress; its memo label, found by its text.
struct ProgressWindow {
  HWND window = nullptr;
  HWND memos = nullptr;
};

ProgressWindow WaitProgress(const Program& program, HWND main) {
  ProgressWindow progress;
  progress.window = program.Wait(kProgressCaption, kProgressClass, main);
  if (!progress.window) return progress;
  WaitUntil([&] {
    for (HWND child : Children(progress.window)) {
      if (MemosShown(child) >= 0) progress.memos = child;
    }
    return progress.memos != nullptr;
  });
  return progress;
}

// A run longer than half a second: the progress window shows the slot, its
// growing memo count and the share of its mailbox read while the main window
// takes no input; 中止 stops the run after the memo in progress, and the
// completion message comes last and says where it stopped.
TEST_F(UiTest, ALongRunShowsItsProgressAndStopsBetweenMemos) {
  WriteBytes(becky + L"User0\\InBox.mbx", LongMailbox(20000));
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, (becky + L"User1").c_str(), nullptr), ERROR_SUCCESS);
  WriteBytes(becky + L"User1\\InBox.mbx", kMailbox);
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, (infoCarry + L"\\Becky2").c_str(), nullptr),
            ERROR_SUCCESS);
  WriteBytes(infoCarry + L"\\Becky2\\old.txt", "old");
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));
  Click(ChildByText(main, kExecCaption));

  const ProgressWindow progress = WaitProgress(*program, main);
  ASSERT_NE(progress.window, nullptr);
  ASSERT_NE(progress.memos, nullptr);
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_EQ(GetWindow(progress.window, GW_OWNER), main);
  const LONG style = GetWindowLongW(progress.window, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_FALSE(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(GetWindowLongW(progress.window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  ExpectInnerSize(progress.window, 4935, 1815);
  ExpectCentred(progress.window);
  HWND slot = ChildByText(progress.window, L"User0\\InBox.mbx → Becky1");
  ASSERT_NE(slot, nullptr);
  HWND bar = ChildrenOfClass(progress.window, PROGRESS_CLASSW).at(0);
  HWND stop = ChildByText(progress.window, kStopButton);
  ASSERT_NE(stop, nullptr);
  ExpectPlace(progress.window, slot, {120, 120, 4695, 255});
  ExpectPlace(progress.window, progress.memos, {120, 480, 4695, 255});
  ExpectPlace(progress.window, bar, {120, 840, 4695, 255});
  ExpectPlace(progress.window, stop, {3480, 1320, 1335, 375});
  EXPECT_EQ(TabStops(progress.window), std::vector<std::wstring>{std::wstring(kStopButton)});

  // The counts grow.
  const int before = MemosShown(progress.memos);
  const auto barAt = [&] { return SendMessageW(bar, PBM_GETPOS, 0, 0); };
  const LRESULT barBefore = barAt();
  EXPECT_TRUE(WaitUntil([&] { return MemosShown(progress.memos) > before + 10; }));
  EXPECT_TRUE(WaitUntil([&] { return barAt() > barBefore; }));
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 1000);

  // The main window, uncovered, takes no click: neither 終了 nor a second
  // 変換, nor one that another program posts; it is still painted.
  SetWindowPos(progress.window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  MouseClick(ChildByText(main, kEndButton));
  MouseClick(ChildByText(main, kExecCaption));
  Click(ChildByText(main, kExecCaption));
  const int clicked = MemosShown(progress.memos);
  EXPECT_TRUE(WaitUntil([&] { return MemosShown(progress.memos) > clicked + 10; }));
  EXPECT_TRUE(program->Running());
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_EQ(ColourAt(ChildByText(main, kBanner), 2, 2), RGB(255, 255, 128));
  SaveScreenshot(main, L"frmMain-running");
  SaveScreenshot(progress.window, L"frmProgress");

  const int stopped = MemosShown(progress.memos);
  Click(stop);
  HWND box = program->MessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(program->Find(kProgressCaption, kProgressClass), nullptr) << "the message comes last";
  const MessageBoxParts parts = PartsOf(box);
  ASSERT_EQ(parts.texts.size(), 1u);
  constexpr std::wstring_view kStopped = L"変換処理が終了しました。\n作成したメモ: ";
  ASSERT_TRUE(parts.texts[0].starts_with(kStopped)) << ToUtf8(parts.texts[0]);
  const int written = _wtoi(parts.texts[0].c_str() + kStopped.size());
  // Slot 2 is not reached: the memos of slot 1 are all there are.
  EXPECT_EQ(parts.texts[0], std::wstring(kStopped) + std::to_wstring(written) +
                                L" 件\n\n中止した位置: Becky1 のメモ " + std::to_wstring(written) +
                                L" 件の後");
  EXPECT_GE(written, stopped);
  EXPECT_LT(written, 20000);
  EXPECT_EQ(parts.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_FALSE(parts.icon);
  SaveScreenshot(box, L"completion-stopped");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }));

  // The memos written are whole and numbered from 1 without a gap; slot 2
  // was not begun.
  const std::vector<std::wstring> names = FileNames(infoCarry + L"\\Becky1");
  EXPECT_EQ(names.size(), static_cast<size_t>(written));
  std::vector<int> numbers;
  for (const std::wstring& name : names) {
    numbers.push_back(_wtoi(name.c_str()));
    EXPECT_EQ(ReadBytes(infoCarry + L"\\Becky1\\" + name), kLongBody) << ToUtf8(name);
  }
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i) + 1);
  EXPECT_EQ(FileNames(infoCarry + L"\\Becky2"), std::vector<std::wstring>{L"old.txt"});

  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// The number a label "古いメモを削除しています: N 件" shows; -1 for another text.
int DeletedShown(HWND label) { return CountShown(label, L"古いメモを削除しています: "); }

// A second run of a large mailbox: its first phase, the deletion of the
// first run's memos, shows in the progress window with its count and bar,
// and 中止 ends it between two deletions, at once; what stays is whole.
TEST_F(UiTest, ASecondRunShowsTheOldMemosGoingAndStopsBetweenTwoDeletions) {
  constexpr int kMessages = 20000;
  std::string mailbox;
  for (int i = 1; i <= kMessages; ++i) mailbox += "Subject: m\r\n\r\nbody\r\n.\r\n";
  WriteBytes(becky + L"User0\\InBox.mbx", mailbox);
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));

  // The first run ends as a run does, with the count of its memos.
  Click(ChildByText(main, kExecCaption));
  HWND box = program->Wait(kMainCaption, L"#32770", nullptr, 120000);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(PartsOf(box).texts.size(), 1u);
  EXPECT_EQ(PartsOf(box).texts[0], L"変換処理が終了しました。\n作成したメモ: 20000 件");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  ASSERT_EQ(FileNames(infoCarry + L"\\Becky1").size(), static_cast<size_t>(kMessages));

  Click(ChildByText(main, kExecCaption));
  ProgressWindow progress;
  progress.window = program->Wait(kProgressCaption, kProgressClass, main);
  ASSERT_NE(progress.window, nullptr);
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND child : Children(progress.window)) {
      if (DeletedShown(child) > 0) progress.memos = child;
    }
    return progress.memos != nullptr;
  }));
  HWND bar = ChildrenOfClass(progress.window, PROGRESS_CLASSW).at(0);
  const auto barAt = [&] { return SendMessageW(bar, PBM_GETPOS, 0, 0); };
  const int before = DeletedShown(progress.memos);
  const LRESULT barBefore = barAt();
  EXPECT_TRUE(WaitUntil([&] { return DeletedShown(progress.memos) > before + 100; }));
  EXPECT_TRUE(WaitUntil([&] { return barAt() > barBefore; }));
  EXPECT_LT(barAt(), 1000);
  SaveScreenshot(progress.window, L"frmProgress-deleting");

  const int shown = DeletedShown(progress.memos);
  ASSERT_GT(shown, 0);
  ASSERT_LT(shown, kMessages) << "the deletion ended before the stop";
  const DWORD clicked = GetTickCount();
  Click(ChildByText(progress.window, kStopButton));
  box = program->MessageBox();
  const DWORD took = GetTickCount() - clicked;
  ASSERT_NE(box, nullptr);
  EXPECT_LE(took, 500u);
  const MessageBoxParts parts = PartsOf(box);
  ASSERT_EQ(parts.texts.size(), 1u);
  constexpr std::wstring_view kStopped =
      L"変換処理が終了しました。\n作成したメモ: 0 件\n\n中止した位置: Becky1 の古いメモの削除中 "
      L"(削除済み ";
  ASSERT_TRUE(parts.texts[0].starts_with(kStopped)) << ToUtf8(parts.texts[0]);
  const int deleted = _wtoi(parts.texts[0].c_str() + kStopped.size());
  const std::wstring line = std::wstring(kStopped) + std::to_wstring(deleted) + L" 件、残り " +
                            std::to_wstring(kMessages - deleted) + L" 件)";
  EXPECT_EQ(parts.texts[0].substr(0, line.size()), line);
  EXPECT_GE(deleted, shown);
  SaveScreenshot(box, L"completion-stopped-deleting");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));

  // What stays is the first run's memos, each whole; nothing new was written.
  const std::vector<std::wstring> names = FileNames(infoCarry + L"\\Becky1");
  EXPECT_EQ(names.size(), static_cast<size_t>(kMessages - deleted));
  for (const std::wstring& name : names) {
    ASSERT_EQ(ReadBytes(infoCarry + L"\\Becky1\\" + name), "body\r\n") << ToUtf8(name);
  }

  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// The time of one run on a Becky! home folder of one's own, from the click on
// 変換 to the completion message, for measuring (ctest only lists it):
// BOXFERRY_TIMING_BECKY names the folder, as a path of this host.
TEST_F(UiTest, TimesARunOnTheHomeOfBoxferryTimingBecky) {
  const char* timed = std::getenv("BOXFERRY_TIMING_BECKY");
  if (timed == nullptr || *timed == '\0') GTEST_SKIP() << "BOXFERRY_TIMING_BECKY is not set";
  SetRegistryString(kBeckyKey, "HomeDir", HostPath(timed) + L"\\");
  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));
  const auto start = std::chrono::steady_clock::now();
  Click(ChildByText(main, kExecCaption));
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = program->Find(kMainCaption, L"#32770")) != nullptr; },
                        4 * 3600 * 1000));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("run of %s: %.1f s to the completion message\n", timed, seconds);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());
}

// ---- captions fit their controls ---------------------------------------------

// One run of the fit check: the prefix's DPI and the face that stands in for
// the Japanese UI font, MS UI Gothic. Screenshots at 96, 144 and 192 DPI.
struct FitCase {
  int dpi;
  const char* tag;
  const wchar_t* face;
};
// Names the case in test listings (gtest prints the bytes otherwise).
void PrintTo(const FitCase& fit, std::ostream* out) { *out << fit.tag << '-' << fit.dpi; }
constexpr FitCase kFitCases[] = {
    {96, "ipa", L"IPAPGothic"},
    {120, "ipa", L"IPAPGothic"},
    {144, "ipa", L"IPAPGothic"},
    {96, "noto", L"Noto Sans CJK JP"},
    {120, "noto", L"Noto Sans CJK JP"},
    {144, "noto", L"Noto Sans CJK JP"},
    // 200 %, common on Japanese laptops, with the launcher's font.
    {192, "ipa", L"IPAPGothic"},
};

// One line of a text box: a folder with half-width katakana, kanji and
// letters that reach below the line.
constexpr std::wstring_view kEditLine = L"Z:\\Becky!\\ｶﾀｶﾅ漢字gjpq";

// The captions that Noto Sans CJK JP, taller than MS UI Gothic, does not fit
// into their controls, whose sizes are fixed: all for want of height.
const std::vector<std::wstring> kTallFontMisfits = {std::wstring(kBanner), std::wstring(kEditLine),
                                                    L"...", L"Subject(件名)の編集:"};

// A registry value of the prefix, set for one test and then put back as it was.
class PrefixValue {
 public:
  PrefixValue(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return;
    DWORD size = sizeof(old_);
    had_ = RegQueryValueExW(handle, name, nullptr, &type_, old_, &size) == ERROR_SUCCESS;
    size_ = size;
    RegCloseKey(handle);
  }
  ~PrefixValue() {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key_, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
      return;
    }
    if (had_) {
      RegSetValueExW(handle, name_, 0, type_, old_, size_);
    } else {
      RegDeleteValueW(handle, name_);
    }
    RegCloseKey(handle);
  }
  PrefixValue(const PrefixValue&) = delete;
  PrefixValue& operator=(const PrefixValue&) = delete;

  void Set(DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(handle, name_, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  bool had_ = false;
  DWORD type_ = 0;
  BYTE old_[512] = {};
  DWORD size_ = 0;
};

// Wine reads the DPI and the font replacements when a process starts, so the
// check runs in a child process (this program, its test CaptionFitHere) after
// both are set; it starts Boxferry.exe in turn.
class CaptionFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CaptionFit, EveryCaptionFitsItsControl) {
  const FitCase& fit = GetParam();
  PrefixValue dpi(L"Control Panel\\Desktop", L"LogPixels");
  PrefixValue face(L"Software\\Wine\\Fonts\\Replacements", L"MS UI Gothic");
  const DWORD logPixels = static_cast<DWORD>(fit.dpi);
  dpi.Set(REG_DWORD, &logPixels, sizeof(logPixels));
  face.Set(REG_SZ, fit.face, static_cast<DWORD>((wcslen(fit.face) + 1) * sizeof(wchar_t)));

  SetEnvironmentVariableW(L"BOXFERRY_FIT",
                          FromUtf8(std::to_string(fit.dpi) + " " + fit.tag).c_str());
  SetEnvironmentVariableW(L"BOXFERRY_FIT_FACE", fit.face);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=CaptionFitHere.*";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &child));
  SetEnvironmentVariableW(L"BOXFERRY_FIT", nullptr);
  const bool ended = WaitForSingleObject(child.hProcess, 100000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(child.hProcess, 99);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_TRUE(ended);
  EXPECT_EQ(code, 0u) << "the fit check at " << fit.dpi << " DPI with " << ToUtf8(fit.face);
}

INSTANTIATE_TEST_SUITE_P(DpiAndFont, CaptionFit, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& run) {
                           return std::string(run.param.tag) + std::to_string(run.param.dpi);
                         });

// One caption that its control cannot hold: what it needs and what it has.
struct Misfit {
  std::wstring caption;
  SIZE need, have;
};

// Every caption of the form against the control's client area: labels wrap
// (DT_WORDBREAK) and must not need more lines than there is height for; push
// buttons lose their border, default frame and focus rectangle at the sides
// (4 pixels) and their edge above and below (2), check boxes their box and its gap (13 pixels at 96
// DPI, scaled, and 6), frames 7 pixels a side; a text box must hold one line.
std::vector<Misfit> MeasureCaptions(HWND form, HFONT font, int dpi) {
  std::vector<Misfit> misfits;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  for (HWND child : Children(form)) {
    if (!IsWindowVisible(child)) continue;
    const std::wstring windowClass = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    std::wstring text = TextOf(child);
    RECT area{};
    GetClientRect(child, &area);
    UINT flags = DT_SINGLELINE;
    bool widthCounts = true;
    if (_wcsicmp(windowClass.c_str(), L"Static") == 0) {
      const LONG type = style & SS_TYPEMASK;
      if (text.empty() || (type != SS_LEFT && type != SS_CENTER)) continue;
      flags = DT_WORDBREAK | DT_EXPANDTABS | (type == SS_CENTER ? DT_CENTER : 0);
    } else if (_wcsicmp(windowClass.c_str(), L"Button") == 0) {
      const LONG type = style & BS_TYPEMASK;
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        InflateRect(&area, -4, -2);
      } else if (type == BS_AUTOCHECKBOX) {
        area.left += MulDiv(13, dpi, 96) + 6;
      } else if (type == BS_GROUPBOX) {
        InflateRect(&area, -7, 0);
      }
    } else if (_wcsicmp(windowClass.c_str(), L"Edit") == 0) {
      text = kEditLine;
      widthCounts = false;
    } else {
      continue;
    }
    RECT need{0, 0, area.right - area.left, 0};
    DrawTextW(dc, text.c_str(), -1, &need, flags | DT_CALCRECT);
    const SIZE have{area.right - area.left, area.bottom - area.top};
    if ((widthCounts && need.right > have.cx) || need.bottom > have.cy) {
      misfits.push_back({text, {need.right, need.bottom}, have});
    }
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return misfits;
}

// The access key of a caption ("OK(&O)": O), upper case; 0 for none. "&&"
// stands for an ampersand.
wchar_t AccessKey(std::wstring_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return towupper(caption[i + 1]);
    ++i;
  }
  return 0;
}

// The controls of a form whose captions share an access key: Alt and that
// letter would reach only the first of them.
std::vector<std::wstring> SharedAccessKeys(HWND form) {
  std::map<wchar_t, std::wstring> taken;
  std::vector<std::wstring> shared;
  for (HWND child : Children(form)) {
    const std::wstring text = TextOf(child);
    const wchar_t key = AccessKey(text);
    if (key == 0) continue;
    auto [at, added] = taken.emplace(key, text);
    if (!added) shared.push_back(at->second + L" / " + text);
  }
  return shared;
}

class CaptionFitHere : public UiTest {};

TEST_F(CaptionFitHere, AllWindows) {
  char setting[64] = {};
  wchar_t face[64] = {};
  if (!GetEnvironmentVariableA("BOXFERRY_FIT", setting, sizeof(setting)) ||
      !GetEnvironmentVariableW(L"BOXFERRY_FIT_FACE", face, 64)) {
    GTEST_SKIP() << "run by CaptionFit";
  }
  int dpi = 0;
  char tag[16] = {};
  ASSERT_EQ(sscanf(setting, "%d %15s", &dpi, tag), 2);
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSX), dpi);
  const auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The stock font is drawn in the stand-in face: a line of captions is as wide
  // in both. (Wine names the family after the face replaced, and a control's
  // font handle does not cross processes, so this is what can be compared.)
  LOGFONTW stock{};
  GetObjectW(font, sizeof(stock), &stock);
  LOGFONTW standIn = stock;
  wcsncpy(standIn.lfFaceName, face, LF_FACESIZE - 1);
  HFONT direct = CreateFontIndirectW(&standIn);
  auto extent = [&](HFONT f) {
    HGDIOBJ old = SelectObject(screen, f);
    SIZE size{};
    const std::wstring line =
        std::wstring(kBanner) + std::wstring(kAnkCaption) + L"Subject(件名)の編集:";
    GetTextExtentPoint32W(screen, line.c_str(), static_cast<int>(line.size()), &size);
    SelectObject(screen, old);
    return std::pair(size.cx, size.cy);
  };
  EXPECT_EQ(extent(font), extent(direct)) << "DEFAULT_GUI_FONT is not drawn in " << ToUtf8(face);
  DeleteObject(direct);
  TEXTMETRICW text{};
  HGDIOBJ old = SelectObject(screen, font);
  GetTextMetricsW(screen, &text);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  printf("fit at %d DPI: DEFAULT_GUI_FONT in %s, %ld pixels high\n", dpi, ToUtf8(face).c_str(),
         text.tmHeight);

  std::vector<Misfit> misfits;
  const bool pictures = dpi == 96 || dpi == 144 || dpi == 192;
  auto check = [&](HWND form, const wchar_t* name) {
    for (const std::wstring& pair : SharedAccessKeys(form)) {
      ADD_FAILURE() << ToUtf8(name) << ": one access key for " << ToUtf8(pair);
    }
    for (Misfit& misfit : MeasureCaptions(form, font, dpi)) {
      printf("  %ls: \"%s\" needs %ldx%ld, has %ldx%ld\n", name, ToUtf8(misfit.caption).c_str(),
             misfit.need.cx, misfit.need.cy, misfit.have.cx, misfit.have.cy);
      misfits.push_back(std::move(misfit));
    }
    if (pictures) {
      SaveScreenshot(form, L"fit-" + FromUtf8(tag) + L"-" + std::to_wstring(dpi) + L"-" + name);
    }
  };

  auto program = Start();
  HWND main = program->MainWindow();
  ASSERT_NE(main, nullptr);
  ExpectInnerSize(main, 4935, 2310);  // the program runs at this DPI, too
  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kExecCaption)));
  check(main, L"frmMain");

  HWND dialog = OpenOption(*program);
  ASSERT_NE(dialog, nullptr);
  check(dialog, L"frmOption");
  Click(ChildByText(dialog, kCancelButton));
  ASSERT_TRUE(WaitGone(dialog));

  ASSERT_TRUE(program->WaitFocus(ChildByText(main, kOptionButton)));
  program->Menu(L'h', L'a');
  dialog = program->Wait(kVertionCaption);
  ASSERT_NE(dialog, nullptr);
  check(dialog, L"frmVertion");
  Click(ChildByText(dialog, L"OK"));
  ASSERT_TRUE(WaitGone(dialog));

  // A run long enough for the progress window, stopped once it is measured.
  WriteBytes(becky + L"User0\\InBox.mbx", LongMailbox(20000));
  Click(ChildByText(main, kExecCaption));
  const ProgressWindow progress = WaitProgress(*program, main);
  ASSERT_NE(progress.window, nullptr);
  check(progress.window, L"frmProgress");
  Click(ChildByText(progress.window, kStopButton));
  HWND box = program->MessageBox();
  ASSERT_NE(box, nullptr);
  if (pictures) {
    SaveScreenshot(box, L"fit-" + FromUtf8(tag) + L"-" + std::to_wstring(dpi) + L"-completion");
  }
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(box));
  Click(ChildByText(main, kEndButton));
  EXPECT_TRUE(program->EndsCleanly());

  printf("fit at %d DPI with %s: %zu captions do not fit\n", dpi, ToUtf8(face).c_str(),
         misfits.size());
  for (const Misfit& misfit : misfits) {
    const bool known = std::string_view(tag) == "noto" &&
                       std::find(kTallFontMisfits.begin(), kTallFontMisfits.end(),
                                 misfit.caption) != kTallFontMisfits.end();
    EXPECT_TRUE(known) << "\"" << ToUtf8(misfit.caption) << "\" needs " << misfit.need.cx << "x"
                       << misfit.need.cy << ", has " << misfit.have.cx << "x" << misfit.have.cy;
  }
}

}  // namespace
}  // namespace boxferry::test
