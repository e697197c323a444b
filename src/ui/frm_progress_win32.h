// frmProgress: shown by the main window while a long conversion run goes: the
// slot being converted, its old memos deleted or its memos written so far,
// how much of that phase is done, and the button that stops the run.
#pragma once

#include <functional>
#include <string>

#include "conversion/conversion.h"
#include "ui/forms_win32.h"

namespace boxferry {

inline constexpr std::wstring_view kProgressCaption = L"変換中";

class FrmProgress final : public Form {
 public:
  // stop is called once, when the user asks the run to stop.
  FrmProgress(const UiResources& ui, std::function<void()> stop);
  bool Create(HWND owner) { return Form::Create(owner, nullptr); }

  // Shows the slot's progress; slot 0 (no slot begun yet) shows nothing.
  void Show(const SlotProgress& progress);

 private:
  void OnLoad() override;
  void OnCommand(int id, int code) override;
  void OnClose() override;

  void ClickCancel();
  void SetText(int id, const std::u16string& text);

  const std::function<void()> stop_;
};

// The text of the slot label: the mailbox read and the memo folder written.
std::u16string SlotCaption(int16_t slot);
// The text of the memo count label.
std::u16string MemosCaption(int32_t memos);
// Its text while the slot's old memos are deleted.
std::u16string DeletionCaption(int64_t deleted);

}  // namespace boxferry
