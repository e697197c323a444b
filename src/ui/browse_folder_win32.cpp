#include "ui/browse_folder_win32.h"

#include <shlobj.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "host/scoped_win32.h"
#include "text/tools.h"

namespace boxferry {

std::u16string BrowseForFolder(HWND owner, const CodePage& codePage) {
  const std::string title = codePage.FromUnicode(u"フォルダを選択してください");
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the tree starts at the desktop
  info.pszDisplayName = nullptr;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = nullptr;  // so nothing is preselected
  info.lParam = 0;
  info.iImage = 0;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
  if (!list) return u"";

  // An item without a file-system path leaves the buffer empty.
  std::array<char, MAX_PATH> buffer{};
  {
    const ScopedCoTaskMem owned(list);
    SHGetPathFromIDListA(list, buffer.data());
  }

  const std::u16string text = codePage.ToUnicode(std::string_view(buffer.data(), buffer.size()));
  int32_t position = 1;
  return GetToken(text, position, std::u16string_view(u"\0", 1));
}

}  // namespace boxferry
