#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {

namespace {

constexpr UINT kCodePage = 932;

// The Win32 conversions count in int. Longer input goes in pieces cut after
// a byte below 0x40, which is neither a lead nor a trail byte of code page 932,
// so no character is split; without one, the piece is cut where it ends.
constexpr size_t kPiece = INT_MAX / 2;

size_t BytePieceLength(std::string_view bytes) {
  if (bytes.size() <= kPiece) return bytes.size();
  for (size_t i = kPiece; i > kPiece / 2; --i) {
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x40) return i;
  }
  return kPiece;
}

// A piece of UTF-16 text never ends between the two halves of a pair.
size_t TextPieceLength(std::u16string_view text) {
  if (text.size() <= kPiece) return text.size();
  const char16_t last = text[kPiece - 1];
  return last >= 0xD800 && last <= 0xDBFF ? kPiece - 1 : kPiece;
}

class Win32CodePage final : public CodePage {
 public:
  std::u16string ToUnicode(std::string_view bytes) const override {
    std::u16string text;
    while (!bytes.empty()) {
      const size_t length = BytePieceLength(bytes);
      const int size = static_cast<int>(length);
      const int count = MultiByteToWideChar(kCodePage, 0, bytes.data(), size, nullptr, 0);
      if (count > 0) {
        const size_t at = text.size();
        text.resize(at + static_cast<size_t>(count));
        MultiByteToWideChar(kCodePage, 0, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data() + at), count);
      }
      bytes.remove_prefix(length);
    }
    return text;
  }

  std::string FromUnicode(std::u16string_view text) const override {
    std::string bytes;
    while (!text.empty()) {
      const size_t length = TextPieceLength(text);
      const int size = static_cast<int>(length);
      const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
      // No best fit: a character the code page lacks becomes the default
      // character "?" rather than some look-alike such as "\" for the yen sign.
      const int count = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                            nullptr, nullptr);
      if (count > 0) {
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(count));
        WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data() + at, count,
                            nullptr, nullptr);
      }
      text.remove_prefix(length);
    }
    return bytes;
  }
};

}  // namespace

const CodePage& SystemCodePage() {
  static const Win32CodePage codePage;
  return codePage;
}

}  // namespace boxferry
