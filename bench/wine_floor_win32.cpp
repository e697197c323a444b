// The floors that the file system sets for the converter under Wine.
//
//   boxferry-wine-floor FOLDER COUNT    COUNT new files in FOLDER, each
//       created with CREATE_NEW under a name as long as a memo's, given one
//       line and closed: the least a memo costs, with no mailbox and no title.
//   boxferry-wine-floor --delete FOLDER  every *.txt file of FOLDER, as a
//       listing finds it, deleted by DeleteFileW: the least the deletion of
//       old memos costs.
//
// FOLDER may be a Windows path or Wine's exact form of one, "\\?\unix\" and
// the Unix path with backslashes, which Wine looks up as it is spelled.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

int Create(const std::wstring& folder, long count) {
  CreateDirectoryW(folder.c_str(), nullptr);
  static constexpr char kLine[] = "line\r\n";
  for (long i = 1; i <= count; ++i) {
    // A memo's title is 40 bytes: the number, then filling.
    std::wstring name = std::to_wstring(i);
    name.resize(40, L'x');
    const std::wstring path = folder + L"\\" + name + L".txt";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const bool ok = WriteFile(file, kLine, sizeof(kLine) - 1, &written, nullptr) &&
                    written == sizeof(kLine) - 1;
    if (!CloseHandle(file) || !ok) return 1;
  }
  return 0;
}

int Delete(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*.txt").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
  bool ok = true;
  do {
    ok = DeleteFileW((folder + L"\\" + found.cFileName).c_str()) && ok;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  if (std::wstring(argv[1]) == L"--delete") return Delete(argv[2]);
  return Create(argv[1], std::wcstol(argv[2], nullptr, 10));
}
