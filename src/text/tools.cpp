#include "text/tools.h"

#include <array>
#include <cstddef>
#include <limits>

#include "text/ascii.h"

namespace boxferry {
namespace {

constexpr std::u16string_view kSpace = u" ";

// Characters whose code page 932 form is known to be one byte without asking
// the code page: ASCII and the half-width katakana.
constexpr bool IsKnownSingleByte(char16_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }

// Of a memo title's subject, the comma and the semicolon go as well. All are
// ASCII: one look-up per character of every title.
constexpr std::array<bool, 0x80> kForbiddenFileNameChars = [] {
  std::array<bool, 0x80> forbidden{};
  for (const char16_t c : kRefusedFileNameChars) forbidden[c] = true;
  forbidden[u','] = forbidden[u';'] = true;
  return forbidden;
}();

constexpr bool IsForbiddenFileNameChar(char16_t c) {
  return c < kForbiddenFileNameChars.size() && kForbiddenFileNameChars[c];
}

constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The bytes of the code page 932 character at bytes[at]: two from a lead
// byte with a byte after it, else one.
size_t CharacterLength932(std::string_view bytes, size_t at) {
  return at + 1 < bytes.size() && IsLeadByte932(static_cast<unsigned char>(bytes[at])) ? 2 : 1;
}

// How many characters bytes holds, counted as CharacterLength932 splits them.
// Converted apart from surrogates, each UTF-16 unit becomes one character of
// code page 932 (its code, or "?"), so a run converted at once splits back
// into the units' own lengths when the counts agree.
size_t CharacterCount932(std::string_view bytes) {
  size_t count = 0;
  for (size_t at = 0; at < bytes.size(); at += CharacterLength932(bytes, at)) ++count;
  return count;
}

// text with each character that matches replaced by replacement.
template <typename Matches>
std::u16string ReplaceEach(std::u16string_view text, Matches matches,
                           std::u16string_view replacement) {
  if (replacement.size() > 1) {
    std::u16string result;
    for (const char16_t c : text) {
      if (matches(c)) {
        result += replacement;
      } else {
        result.push_back(c);
      }
    }
    return result;
  }
  // Never longer than text: written through a pointer, as titles are made
  // of this for every memo.
  std::u16string result(text.size(), u'\0');
  char16_t* out = result.data();
  for (const char16_t c : text) {
    if (!matches(c)) {
      *out++ = c;
    } else if (!replacement.empty()) {
      *out++ = replacement[0];
    }
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

// Byte length, or a negative value when it does not fit the result type.
int64_t ByteLength(const CodePage& codePage, std::u16string_view text) {
  int64_t total = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (IsKnownSingleByte(text[i])) {
      ++total;
      ++i;
      continue;
    }
    // Hand the code page whole runs of other characters, not one at a time.
    size_t end = i + 1;
    while (end < text.size() && !IsKnownSingleByte(text[end])) ++end;
    total += static_cast<int64_t>(codePage.FromUnicode(text.substr(i, end - i)).size());
    i = end;
  }
  return total;
}

}  // namespace

std::u16string Trim(std::u16string_view text) { return std::u16string(TrimOf(text, kSpace)); }

std::u16string TrimRight(std::u16string_view text) {
  return std::u16string(TrimRightOf(text, kSpace));
}

int32_t AnsiByteLen(const CodePage& codePage, std::u16string_view text) {
  try {
    const int64_t length = ByteLength(codePage, text);
    if (length > std::numeric_limits<int32_t>::max()) return -1;
    return static_cast<int32_t>(length);
  } catch (...) {
    return -1;
  }
}

std::u16string MidAnsiBytes(const CodePage& codePage, std::u16string_view text, int32_t start,
                            int32_t budget) {
  try {
    if (start < 1) return {};
    const size_t first = static_cast<size_t>(start) - 1;
    if (first >= text.size()) return {};
    // Each character is measured on its own; a run of them is converted at
    // once where that gives the same lengths.
    int64_t total = 0;
    size_t end = first;
    while (end < text.size()) {
      if (IsKnownSingleByte(text[end])) {
        if (++total > budget) break;
        ++end;
        continue;
      }
      size_t runEnd = end;
      while (runEnd < text.size() && !IsKnownSingleByte(text[runEnd]) &&
             !IsSurrogate(text[runEnd])) {
        ++runEnd;
      }
      const std::string bytes =
          runEnd - end > 1 ? codePage.FromUnicode(text.substr(end, runEnd - end)) : std::string();
      if (runEnd - end <= 1 || CharacterCount932(bytes) != runEnd - end) {
        total += ByteLength(codePage, text.substr(end, 1));
        if (total > budget) break;
        ++end;
        continue;
      }
      for (size_t at = 0; end < runEnd; ++end) {
        const size_t length = CharacterLength932(bytes, at);
        at += length;
        total += static_cast<int64_t>(length);
        if (total > budget) break;
      }
      if (total > budget) break;
    }
    return std::u16string(text.substr(first, end - first));
  } catch (...) {
    return {};
  }
}

std::u16string GetToken(std::u16string_view text, int32_t& position,
                        std::u16string_view delimiter) {
  try {
    const size_t length = text.size();
    // The position ends at length + 2 past the last token; it must fit.
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 2) return {};
    size_t i = 1;
    if (position >= 1) {
      if (static_cast<size_t>(position) > length) return {};
      i = static_cast<size_t>(position);
    }
    // Only a one-character delimiter can match; any other never does.
    const bool canMatch = delimiter.size() == 1;
    const size_t begin = i;
    while (i <= length && !(canMatch && text[i - 1] == delimiter[0])) ++i;
    std::u16string token(text.substr(begin - 1, i - begin));
    position = static_cast<int32_t>(i + 1);
    return token;
  } catch (...) {
    return {};
  }
}

std::u16string RemoveFileNameChars(const CodePage& codePage, std::u16string_view text,
                                   std::u16string_view replacement) {
  try {
    std::u16string r = Trim(replacement);
    const int32_t replacementBytes = AnsiByteLen(codePage, r);
    if (replacementBytes < 0) return std::u16string(text);
    if (replacementBytes >= 2) r.clear();
    return ReplaceEach(text, IsForbiddenFileNameChar, r);
  } catch (...) {
    return std::u16string(text);
  }
}

std::u16string ReplaceChar(std::u16string_view text, std::u16string_view find,
                           std::u16string_view replacement) {
  try {
    if (find.size() != 1 || replacement.size() > 1) return std::u16string(text);
    return ReplaceEach(
        text, [&](char16_t c) { return c == find[0]; }, replacement);
  } catch (...) {
    return std::u16string(text);
  }
}

}  // namespace boxferry
