// MakeMemoTitle with settings, message count, Date and Subject lines from the
// fuzzer. A title is either empty or exactly titleWidth bytes.
//
// Input: one byte of options (bits 0 to 3: the four title options; bit 4: the
// lines are UTF-16 units rather than code page 932 bytes), one byte of title
// width (minus 8, so that a few are negative), four bytes of message count,
// then the Date line, a NUL, and the Subject line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/memo_title.h"
#include "fuzz_support.h"
#include "host/current_settings.h"
#include "text/codepage.h"
#include "text/tools.h"

namespace {

std::u16string Decode(std::string_view bytes, bool units) {
  if (!units) return boxferry::SystemCodePage().ToUnicode(bytes);
  std::u16string text(bytes.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace boxferry;
  if (size < 6) return 0;
  const uint8_t options = data[0];
  CurrentSettings settings;
  auto flag = [&](int bit) { return static_cast<int16_t>((options >> bit) & 1 ? -1 : 0); };
  settings.options.hdDate = flag(0);
  settings.options.hdTime = flag(1);
  settings.options.hdAnk = flag(2);
  settings.options.hdSpc = flag(3);
  settings.titleWidth = static_cast<int32_t>(data[1]) - 8;
  int32_t count = 0;
  std::memcpy(&count, data + 2, sizeof count);

  const std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  const size_t split = std::min(rest.find('\0'), rest.size());
  const bool units = (options & 0x10) != 0;
  const std::u16string dateLine = Decode(rest.substr(0, split), units);
  const std::u16string subjectLine =
      Decode(split < rest.size() ? rest.substr(split + 1) : std::string_view(), units);

  const CodePage& codePage = SystemCodePage();
  const std::u16string title = MakeMemoTitle(settings, codePage, count, dateLine, subjectLine);
  if (!title.empty()) {
    fuzz::Check(AnsiByteLen(codePage, title) == settings.titleWidth,
                "a title is titleWidth bytes long");
  }
  return 0;
}
