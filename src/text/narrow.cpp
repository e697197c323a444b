// The full-width to half-width table. Its model is what Windows does to code
// page 932 text on a Japanese system (LCMapStringA, locale 0x411,
// LCMAP_HALFWIDTH), with two differences: the fullwidth reverse solidus
// becomes a backslash like the rest of U+FF01..U+FF5E, and a character whose
// half-width form code page 932 cannot hold (the arrows, the box-drawing bar,
// the black square, the white circle, the fullwidth cent, pound, not and
// macron signs) stays as it is rather than becoming "?" in a file.
#include "text/narrow.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace boxferry {
namespace {

// A narrow form: one or two characters; an empty one means "unchanged".
struct Narrow {
  char16_t first = 0;
  char16_t second = 0;
};

// Katakana U+30A1 to U+30FE. A voiced or semi-voiced katakana becomes the
// plain half-width katakana followed by the half-width sound mark.
constexpr char16_t kKatakanaFirst = u'\u30A1';
constexpr std::array<Narrow, 0x30FF - 0x30A1> kKatakana = {{
    {u'ｧ'},         // ァ
    {u'ｱ'},         // ア
    {u'ｨ'},         // ィ
    {u'ｲ'},         // イ
    {u'ｩ'},         // ゥ
    {u'ｳ'},         // ウ
    {u'ｪ'},         // ェ
    {u'ｴ'},         // エ
    {u'ｫ'},         // ォ
    {u'ｵ'},         // オ
    {u'ｶ'},         // カ
    {u'ｶ', u'ﾞ'},   // ガ
    {u'ｷ'},         // キ
    {u'ｷ', u'ﾞ'},   // ギ
    {u'ｸ'},         // ク
    {u'ｸ', u'ﾞ'},   // グ
    {u'ｹ'},         // ケ
    {u'ｹ', u'ﾞ'},   // ゲ
    {u'ｺ'},         // コ
    {u'ｺ', u'ﾞ'},   // ゴ
    {u'ｻ'},         // サ
    {u'ｻ', u'ﾞ'},   // ザ
    {u'ｼ'},         // シ
    {u'ｼ', u'ﾞ'},   // ジ
    {u'ｽ'},         // ス
    {u'ｽ', u'ﾞ'},   // ズ
    {u'ｾ'},         // セ
    {u'ｾ', u'ﾞ'},   // ゼ
    {u'ｿ'},         // ソ
    {u'ｿ', u'ﾞ'},   // ゾ
    {u'ﾀ'},         // タ
    {u'ﾀ', u'ﾞ'},   // ダ
    {u'ﾁ'},         // チ
    {u'ﾁ', u'ﾞ'},   // ヂ
    {u'ｯ'},         // ッ
    {u'ﾂ'},         // ツ
    {u'ﾂ', u'ﾞ'},   // ヅ
    {u'ﾃ'},         // テ
    {u'ﾃ', u'ﾞ'},   // デ
    {u'ﾄ'},         // ト
    {u'ﾄ', u'ﾞ'},   // ド
    {u'ﾅ'},         // ナ
    {u'ﾆ'},         // ニ
    {u'ﾇ'},         // ヌ
    {u'ﾈ'},         // ネ
    {u'ﾉ'},         // ノ
    {u'ﾊ'},         // ハ
    {u'ﾊ', u'ﾞ'},   // バ
    {u'ﾊ', u'ﾟ'},   // パ
    {u'ﾋ'},         // ヒ
    {u'ﾋ', u'ﾞ'},   // ビ
    {u'ﾋ', u'ﾟ'},   // ピ
    {u'ﾌ'},         // フ
    {u'ﾌ', u'ﾞ'},   // ブ
    {u'ﾌ', u'ﾟ'},   // プ
    {u'ﾍ'},         // ヘ
    {u'ﾍ', u'ﾞ'},   // ベ
    {u'ﾍ', u'ﾟ'},   // ペ
    {u'ﾎ'},         // ホ
    {u'ﾎ', u'ﾞ'},   // ボ
    {u'ﾎ', u'ﾟ'},   // ポ
    {u'ﾏ'},         // マ
    {u'ﾐ'},         // ミ
    {u'ﾑ'},         // ム
    {u'ﾒ'},         // メ
    {u'ﾓ'},         // モ
    {u'ｬ'},         // ャ
    {u'ﾔ'},         // ヤ
    {u'ｭ'},         // ュ
    {u'ﾕ'},         // ユ
    {u'ｮ'},         // ョ
    {u'ﾖ'},         // ヨ
    {u'ﾗ'},         // ラ
    {u'ﾘ'},         // リ
    {u'ﾙ'},         // ル
    {u'ﾚ'},         // レ
    {u'ﾛ'},         // ロ
    {},             // ヮ has no half-width form
    {u'ﾜ'},         // ワ
    {},             // ヰ
    {},             // ヱ
    {u'ｦ'},         // ヲ
    {u'ﾝ'},         // ン
    {u'ｳ', u'ﾞ'},   // ヴ
    {},             // ヵ
    {},             // ヶ
    {u'ﾜ', u'ﾞ'},   // ヷ
    {u'ヰ', u'ﾞ'},  // ヸ
    {u'ヱ', u'ﾞ'},  // ヹ
    {u'ｦ', u'ﾞ'},   // ヺ
    {u'･'},         // ・
    {u'ｰ'},         // ー
    {},             // ヽ
    {u'ヽ', u'ﾞ'},  // ヾ
}};

constexpr Narrow NarrowOf(char16_t c) {
  if (c < 0x2018) return {};
  if (c >= u'\uFF01' && c <= u'\uFF5E') return {static_cast<char16_t>(c - 0xFF01 + 0x21)};
  if (c >= kKatakanaFirst && c < kKatakanaFirst + kKatakana.size()) {
    return kKatakana[c - kKatakanaFirst];
  }
  switch (c) {
    case u'\u3000':
      return {u' '};
    case u'\u3001':
      return {u'､'};
    case u'\u3002':
      return {u'｡'};
    case u'\u300C':
      return {u'｢'};
    case u'\u300D':
      return {u'｣'};
    case u'\u2018':  // ‘
    case u'\u2019':  // ’
      return {u'\''};
    case u'\u201C':  // “
    case u'\u201D':  // ”
      return {u'"'};
    case u'\u3099':  // combining voiced sound mark
    case u'\u309B':  // ゛
      return {u'ﾞ'};
    case u'\u309A':  // combining semi-voiced sound mark
    case u'\u309C':  // ゜
      return {u'ﾟ'};
    case u'\uFFE4':
      return {u'|'};  // ￤, as code page 932 writes the broken bar
    case u'\uFFE5':
      return {u'\\'};  // ￥: byte 0x5C is the half-width yen of code page 932
    default:
      return {};
  }
}

// For each double-byte code, the bytes it becomes in one word: the bytes in
// writing order from the low byte on, their count in the top byte. A code
// without a narrow form becomes its own two bytes. No single-byte character
// of code page 932 has a narrow form, so single bytes always keep theirs.
constexpr uint32_t PackNarrowBytes(std::string_view bytes) {
  uint32_t word = static_cast<uint32_t>(bytes.size()) << 24;
  for (size_t b = 0; b < bytes.size(); ++b) {
    word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[b])) << (8 * b);
  }
  return word;
}

}  // namespace

struct NarrowByteTable {
  // By lead << 8 | trail; 0 for two bytes that are no double-byte code. One
  // lookup per character, whether it narrows or not.
  std::array<uint32_t, 0x10000> codes{};
};

namespace {

std::unique_ptr<NarrowByteTable> BuildByteTable(const CodePage& codePage) {
  auto table = std::make_unique<NarrowByteTable>();
  // Decode every lead and trail pair at once: each is one character.
  std::string pairs;
  ForEachDoubleByteCode932([&](unsigned char lead, unsigned char trail) {
    pairs.push_back(static_cast<char>(lead));
    pairs.push_back(static_cast<char>(trail));
    const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    table->codes[lead << 8 | trail] = PackNarrowBytes(std::string_view(code, 2));
  });
  const std::u16string decoded = codePage.ToUnicode(pairs);
  if (decoded.size() * 2 != pairs.size()) return table;  // not a code page 932 decoder
  for (size_t k = 0; k < decoded.size(); ++k) {
    const Narrow narrow = NarrowOf(decoded[k]);
    if (narrow.first == 0) continue;
    // Unassigned codes decode to the default character, the katakana middle
    // dot; only the dot's own code is that character.
    const std::string_view code = std::string_view(pairs).substr(2 * k, 2);
    if (decoded[k] == kDefaultChar932 && codePage.FromUnicode(decoded.substr(k, 1)) != code)
      continue;
    std::u16string text(1, narrow.first);
    if (narrow.second != 0) text.push_back(narrow.second);
    const std::string bytes = codePage.FromUnicode(text);
    // A form the code page cannot hold would come out as "?": keep the original.
    if (bytes.size() > 3 || codePage.ToUnicode(bytes) != text) continue;
    table->codes[static_cast<unsigned char>(code[0]) << 8 | static_cast<unsigned char>(code[1])] =
        PackNarrowBytes(bytes);
  }
  return table;
}

}  // namespace

std::u16string ToNarrow(std::u16string_view text) {
  // At most two characters for one, written through a pointer.
  std::u16string result(text.size() * 2, u'\0');
  char16_t* out = result.data();
  for (const char16_t c : text) {
    const Narrow narrow = NarrowOf(c);
    if (narrow.first == 0) {
      *out++ = c;
      continue;
    }
    *out++ = narrow.first;
    if (narrow.second != 0) *out++ = narrow.second;
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

namespace {

// The table for codePage: the system's lives for the process, another one's
// in own.
const NarrowByteTable& TableFor(const CodePage& codePage, std::unique_ptr<NarrowByteTable>& own) {
  if (&codePage == &SystemCodePage()) {
    static const std::unique_ptr<NarrowByteTable> systemTable = BuildByteTable(codePage);
    return *systemTable;
  }
  own = BuildByteTable(codePage);
  return *own;
}

// The length of the run of bytes below 0x80 from i on, eight at a time.
size_t AsciiRun(std::string_view bytes, size_t i) {
  const size_t start = i;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i - start;
}

// Narrows bytes from at on into out, which has room for half as much again
// (plus the byte that each character writes beyond its own), and returns the
// end of what it wrote. With holdLastLead, a lead byte that ends bytes is
// left unread and at stops at it.
char* NarrowInto(const NarrowByteTable& table, std::string_view bytes, size_t& at, char* out,
                 bool holdLastLead) {
  // Locals, not the reference: out may alias anything.
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = at;
  while (i < n) {
    const unsigned b = in[i];
    if (b < 0x80) {
      // Runs of ASCII go in one copy: English words, markup, numbers.
      const size_t run = AsciiRun(bytes, i);
      std::memcpy(out, in + i, run);
      out += run;
      i += run;
      continue;
    }
    // Runs of double-byte characters, the bulk of Japanese text, one look-up
    // each; the run ends at a byte pair that is no double-byte code.
    uint32_t entry = 0;
    while (i + 1 < n && (entry = table.codes[in[i] << 8 | in[i + 1]]) != 0) {
      out[0] = static_cast<char>(entry & 0xFF);
      out[1] = static_cast<char>(entry >> 8 & 0xFF);
      out[2] = static_cast<char>(entry >> 16 & 0xFF);
      out += entry >> 24;
      i += 2;
    }
    if (i == n || in[i] < 0x80) continue;
    // An 8-bit byte that begins no double-byte code here.
    if (holdLastLead && i + 1 == n && IsLeadByte932(in[i])) break;
    *out++ = static_cast<char>(in[i]);
    ++i;
  }
  at = i;
  return out;
}

}  // namespace

std::string ToNarrowAnsi(const CodePage& codePage, std::string_view bytes) {
  // Most body lines are ASCII: nothing to look up.
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  if (i == n) return std::string(bytes);

  std::unique_ptr<NarrowByteTable> ownTable;
  const NarrowByteTable& table = TableFor(codePage, ownTable);
  // A double-byte character narrows to at most three bytes: write the result
  // through a pointer.
  std::string result(AnsiNarrower::Room(n), '\0');
  char* out = result.data();
  std::memcpy(out, bytes.data(), i);
  out = NarrowInto(table, bytes, i, out + i, false);
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

AnsiNarrower::AnsiNarrower(const CodePage& codePage) : table_(&TableFor(codePage, ownTable_)) {}

AnsiNarrower::~AnsiNarrower() = default;

void AnsiNarrower::Append(std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  const size_t start = out.size();
  out.resize(start + Room(bytes.size()));
  char* o = out.data() + start;
  size_t i = 0;
  if (holding_) {
    holding_ = false;
    if (IsTrailByte932(static_cast<unsigned char>(bytes[0]))) {
      const char pair[2] = {held_, bytes[0]};
      size_t p = 0;
      o = NarrowInto(*table_, std::string_view(pair, 2), p, o, false);
      i = 1;
    } else {
      *o++ = held_;
    }
  }
  o = NarrowInto(*table_, bytes, i, o, true);
  if (i < bytes.size()) {
    holding_ = true;
    held_ = bytes[i];
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

void AnsiNarrower::Finish(std::string& out) {
  if (holding_) out.push_back(held_);
  holding_ = false;
}

}  // namespace boxferry
