/*
 * Reads string values from the Windows registry through its ANSI calls, behind the Registry
 * interface. Key and value names are converted from UTF-16 with the given code page, which also
 * serves to decode the value. A key that does not open and a value that does not read both give an
 * empty string.
 */
#include <windows.h>

#include <array>

#include "host/scoped_win32.h"
#include "settings/read_buffer.h"
#include "settings/registry.h"

namespace boxferry {

namespace {

class WindowsRegistry final : public Registry {
 public:
  explicit WindowsRegistry(const CodePage& codePage) : codePage_(codePage) {}

  std::u16string RegReadString(uint32_t root, std::u16string_view subKey,
                               std::u16string_view valueName) const override {
    std::u16string result;
    std::array<char, kReadBufferSize> buffer{};
    // Predefined keys are 32-bit values sign-extended to a handle.
    const HKEY rootKey = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(root)));
    const std::string subKeyAnsi = codePage_.FromUnicode(subKey);
    const std::string valueNameAnsi = codePage_.FromUnicode(valueName);
    HKEY opened = nullptr;
    if (RegOpenKeyA(rootKey, subKeyAnsi.c_str(), &opened) != ERROR_SUCCESS) return result;
    const ScopedKey key(opened);
    DWORD type = 0;
    // Passed in as the room in the buffer; a value that needs more makes the query fail, so the
    // result stays empty rather than cut short.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (RegQueryValueExA(key.get(), valueNameAnsi.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS) {
      result = TextOfReadBuffer(codePage_, std::string_view(buffer.data(), buffer.size()));
    }
    return result;
  }

 private:
  // Held by reference, so the code page must outlive this object.
  const CodePage& codePage_;
};

}  // namespace

std::unique_ptr<Registry> MakeSystemRegistry(const CodePage& codePage) {
  return std::make_unique<WindowsRegistry>(codePage);
}

}  // namespace boxferry
