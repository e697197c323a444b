#include "ui/frm_progress_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "text/decimal.h"

namespace boxferry {

namespace {

enum : int { kLblSlot = 500, kLblMemos, kPrgRead, kCmdCancel };

// The bar's range: the share of the mailbox read, in steps of 0.1 %.
constexpr int kBarSteps = 1000;

// A fixed dialog border without a control box, as the version dialog has: the
// run is stopped with its button (or Alt+F4), nothing else closes it.
constexpr FormStyle kStyle{L"Boxferry.frmProgress",
                           kProgressCaption,
                           WS_POPUP | WS_CAPTION,
                           WS_EX_DLGMODALFRAME,
                           4935,
                           1815};

// clang-format off
constexpr ControlRow kControls[] = {
  // name          kind                       caption        in   left   top  width height tab     id
  {L"lblSlot",    ControlKind::kLabel,       L"",           L"",  120,  120, 4695,  255, kNoTab, kLblSlot},
  {L"lblMemos",   ControlKind::kLabel,       L"",           L"",  120,  480, 4695,  255, kNoTab, kLblMemos},
  {L"prgRead",    ControlKind::kProgressBar, L"",           L"",  120,  840, 4695,  255, kNoTab, kPrgRead},
  {L"cmdCancel",  ControlKind::kButton,      L"中止(&C)",   L"", 3480, 1320, 1335,  375, 0,      kCmdCancel},
};
// clang-format on

}  // namespace

std::u16string SlotCaption(int16_t slot) {
  return SlotMailboxName(slot) + u" → " + MemoFolderShown(slot);
}

std::u16string MemosCaption(int32_t memos) { return u"作成したメモ: " + Decimal(memos) + u" 件"; }

std::u16string DeletionCaption(int64_t deleted) {
  return u"古いメモを削除しています: " + Decimal(deleted) + u" 件";
}

FrmProgress::FrmProgress(const UiResources& ui, std::function<void()> stop)
    : Form(ui, kStyle, kControls), stop_(std::move(stop)) {}

void FrmProgress::OnLoad() { SendMessageW(Item(kPrgRead), PBM_SETRANGE32, 0, kBarSteps); }

void FrmProgress::Show(const SlotProgress& progress) {
  if (progress.slot == 0) return;
  SetText(kLblSlot, SlotCaption(progress.slot));
  // While the old memos go, the bar shows the share of them deleted; then
  // the share of the mailbox read.
  const bool deleting = progress.deletingOldMemos;
  SetText(kLblMemos, deleting ? DeletionCaption(progress.oldMemosDeleted)
                              : MemosCaption(progress.memosWritten));
  const auto memos = [](int64_t count) {
    return static_cast<uint64_t>(std::max<int64_t>(count, 0));
  };
  const uint64_t size = deleting ? memos(progress.oldMemosFound) : progress.mailboxBytes;
  const uint64_t done =
      std::min(deleting ? memos(progress.oldMemosDeleted) : progress.bytesRead, size);
  const auto step = size == 0 ? 0 : static_cast<WPARAM>(done * kBarSteps / size);
  if (static_cast<WPARAM>(SendMessageW(Item(kPrgRead), PBM_GETPOS, 0, 0)) != step) {
    SendMessageW(Item(kPrgRead), PBM_SETPOS, step, 0);
  }
}

// Only a changed text is set, so the labels do not flicker at each refresh.
void FrmProgress::SetText(int id, const std::u16string& text) {
  HWND label = Item(id);
  if (WindowText(label) == text) return;
  SetWindowTextW(label, Wide(text).c_str());
}

void FrmProgress::OnCommand(int id, int code) {
  if (id == kCmdCancel && code == BN_CLICKED) ClickCancel();
}

void FrmProgress::OnClose() { ClickCancel(); }

// The run ends after the memo or the old memo's deletion in progress; until
// then the button shows that it has been pressed.
void FrmProgress::ClickCancel() {
  HWND button = Item(kCmdCancel);
  if (!IsWindowEnabled(button)) return;
  EnableWindow(button, FALSE);
  stop_();
}

}  // namespace boxferry
