// boxferry-wine-floor FOLDER COUNT: the floor that file creation sets for the
// converter under Wine. COUNT new files in FOLDER, each created with
// CREATE_NEW under a name as long as a memo's, given one line and closed:
// the least a memo costs, with no mailbox and no title.
#include <windows.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring folder = argv[1];
  const long count = std::wcstol(argv[2], nullptr, 10);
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
