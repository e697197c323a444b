// Code page 932 on POSIX. glibc's iconv knows the code page, but it rejects
// the bytes that Windows still decodes (0x80, 0xA0, 0xFD to 0xFF, unassigned
// double-byte codes) and it costs a call per conversion. So iconv is asked
// once, for every code, and the conversions run on the two tables built from
// its answers: they decode and encode the way Windows does.
#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace boxferry {
namespace {

// Marks a character that has no code in the encoding table.
constexpr uint16_t kNoCode = 0xFFFF;

class IconvDecoder {
 public:
  IconvDecoder() : cd_(iconv_open("UTF-16LE", "CP932")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv has no CP932 converter");
    }
  }
  ~IconvDecoder() { iconv_close(cd_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;

  // The one UTF-16 unit that iconv decodes from bytes, or kDefaultChar932.
  char16_t DecodeOne(const char* bytes, size_t length) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    std::array<unsigned char, 8> out{};
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        out.size() - outLeft != 2) {
      return kDefaultChar932;
    }
    return static_cast<char16_t>(out[0] | (out[1] << 8));
  }

 private:
  iconv_t cd_;
};

class PosixCodePage final : public CodePage {
 public:
  PosixCodePage()
      : double_(std::make_unique<std::array<char16_t, 0x10000>>()),
        encode_(std::make_unique<std::array<uint16_t, 0x10000>>()) {
    IconvDecoder decoder;
    for (unsigned b = 0; b < 0x100; ++b) {
      const char c = static_cast<char>(b);
      single_[b] =
          IsLeadByte932(static_cast<unsigned char>(b)) ? kDefaultChar932 : decoder.DecodeOne(&c, 1);
    }
    // Windows decodes these single bytes; iconv does not.
    single_[0x80] = u'\u0080';
    single_[0xA0] = u'\uF8F0';
    single_[0xFD] = u'\uF8F1';
    single_[0xFE] = u'\uF8F2';
    single_[0xFF] = u'\uF8F3';

    double_->fill(kDefaultChar932);
    ForEachDoubleByteCode932([&](unsigned char lead, unsigned char trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      (*double_)[lead << 8 | trail] = decoder.DecodeOne(pair, 2);
    });
    BuildEncodeTable();
  }

  std::u16string ToUnicode(std::string_view bytes) const override {
    // Never more units than bytes; written through a pointer, as this runs
    // for every header line the titles are made of.
    std::u16string text(bytes.size(), u'\0');
    char16_t* out = text.data();
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b < 0x80) {
        *out++ = static_cast<char16_t>(b);
      } else if (IsLeadByte932(b) && i + 1 < n && bytes[i + 1] != '\0') {
        // Any byte but NUL completes a lead byte, valid trail or not.
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        *out++ = (*double_)[(b << 8) | trail];
      } else {
        *out++ = single_[b];
      }
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
  }

  std::string FromUnicode(std::u16string_view text) const override {
    std::string bytes(text.size() * 2, '\0');  // at most two bytes a unit
    char* out = bytes.data();
    for (const char16_t c : text) {
      if (c < 0x80) {
        *out++ = static_cast<char>(c);
        continue;
      }
      const uint16_t code = (*encode_)[c];
      if (code == kNoCode) {
        *out++ = '?';
      } else if (code > 0xFF) {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
      } else {
        *out++ = static_cast<char>(code);
      }
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
  }

 private:
  // Where a character has several codes, Windows encodes it with the lowest,
  // except that the IBM extension rows (0xFA to 0xFC) win over their NEC
  // selected copies (0xED, 0xEE). Codes that decode to the default character
  // (unassigned ones) give it no code; its own code 0x8145 does.
  void BuildEncodeTable() {
    encode_->fill(kNoCode);
    for (unsigned b = 0; b < 0x100; ++b) {
      if (!IsLeadByte932(static_cast<unsigned char>(b)))
        Claim(single_[b], static_cast<uint16_t>(b));
    }
    for (const bool necSelectedRows : {false, true}) {
      for (unsigned code = 0x8140; code <= 0xFCFC; ++code) {
        const unsigned lead = code >> 8;
        if (!IsLeadByte932(static_cast<unsigned char>(lead))) continue;
        if ((lead == 0xED || lead == 0xEE) != necSelectedRows) continue;
        const char16_t c = (*double_)[code];
        if (c == kDefaultChar932 && code != 0x8145) continue;
        Claim(c, static_cast<uint16_t>(code));
      }
    }
  }

  void Claim(char16_t c, uint16_t code) {
    if ((*encode_)[c] == kNoCode) (*encode_)[c] = code;
  }

  std::array<char16_t, 0x100> single_{};
  std::unique_ptr<std::array<char16_t, 0x10000>> double_;  // by lead << 8 | trail
  std::unique_ptr<std::array<uint16_t, 0x10000>> encode_;  // by UTF-16 unit
};

}  // namespace

const CodePage& SystemCodePage() {
  static const PosixCodePage codePage;
  return codePage;
}

}  // namespace boxferry
