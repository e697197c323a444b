#include "text/charset_guess.h"

#include <cstddef>

#include "text/ascii.h"
#include "text/charset_codes.h"
#include "text/codepage.h"

namespace boxferry {

namespace {

// How a text reads in one charset: whether each of its codes names a
// character, how much the characters look like Japanese text (score, to
// choose between two readings), and the characters that speak for Japanese
// and against it, to weigh the reading against windows-1252.
struct Reading {
  bool valid = true;
  long score = 0;
  long japanese = 0;
  long against = 0;  // codes that name nothing, user-defined, lone between letters

  // Latin text in 8-bit reads as double-byte characters too, but as few and
  // odd ones: lone accents inside words, user-defined codes, broken pairs.
  bool Plausible() const { return japanese > against; }
  // A code that names nothing: the reading is not valid, and it speaks
  // against Japanese.
  void Broken() {
    valid = false;
    ++against;
  }
};

// A JIS X 0208 row (1-94) by how common it is in Japanese text: the symbols,
// kana, Latin, Greek and Cyrillic rows and the first kanji level 2, the
// second level 1, the rest (NEC and IBM rows, gaps) nothing.
long RowScore(unsigned row) {
  if (row <= 8 || (row >= 16 && row <= 47)) return 2;
  return row >= 48 && row <= 84 ? 1 : 0;
}

// A half-width katakana byte (0xA1-0xDF): a letter counts one, the five
// punctuation marks 0xA1-0xA5 nothing, as EUC-JP kana read as code page 932
// are these marks every other byte.
long KatakanaScore(unsigned char b) { return b >= 0xA6 ? 1 : 0; }

// The 8-bit characters of a reading come in runs between ASCII bytes. A
// character alone in its run tells Japanese text when it is kana, or a
// common one (symbols, level 1 kanji: RowScore 2) that no letter follows or
// that ends the text: in Latin text such a character is an accented letter
// or a quotation mark with the letter after it read as its trail byte
// ("l\xE4nger", "don\x92t"), and one with a letter on each side is an
// accent inside a word. In a run of
// two or more, the common characters count, and half-width katakana
// letters: Latin text makes such runs of accented letters and quotation
// marks only by chance, and then mostly of rare kanji.
class RunWeigher {
 public:
  RunWeigher(std::string_view bytes, Reading& reading) : bytes_(bytes), reading_(reading) {}

  // What a character tells alone in its run.
  enum class Alone { kNothing, kJapaneseUnlessLetterFollows, kJapanese };

  // The character of length bytes at at, what it tells alone, and whether it
  // tells Japanese in a run.
  void Character(size_t at, size_t length, Alone alone, bool named) {
    if (runChars_ == 0 || at != runEnd_) Close();
    if (runChars_ == 0) {
      runStart_ = at;
      alone_ = alone;
    }
    ++runChars_;
    named_ += named ? 1 : 0;
    runEnd_ = at + length;
  }

  void Close() {
    if (runChars_ == 1) {
      const bool letterBefore = runStart_ > 0 && IsAsciiLetter(bytes_[runStart_ - 1]);
      const bool letterInside =
          runStart_ + 1 < bytes_.size() && IsAsciiLetter(bytes_[runStart_ + 1]);
      const bool letterAfter = runEnd_ < bytes_.size() && IsAsciiLetter(bytes_[runEnd_]);
      // A common character that ends the text after a word is a suffix
      // ("Tanaka様", "PC用") more often than a Latin word's last letters.
      const bool last = bytes_.find_first_not_of(' ', runEnd_) == std::string_view::npos;
      if (alone_ == Alone::kJapanese || (alone_ != Alone::kNothing && last) ||
          (alone_ == Alone::kJapaneseUnlessLetterFollows && !letterInside && !letterAfter)) {
        ++reading_.japanese;
      } else if (letterBefore && (letterInside || letterAfter)) {
        ++reading_.against;
      }
    } else if (runChars_ > 1) {
      reading_.japanese += named_;
    }
    runChars_ = 0;
    named_ = 0;
  }

 private:
  std::string_view bytes_;
  Reading& reading_;
  size_t runStart_ = 0;
  size_t runEnd_ = 0;
  size_t runChars_ = 0;
  long named_ = 0;
  Alone alone_ = Alone::kNothing;
};

// What a JIS X 0208 character of row tells alone in its run: kana (rows 4
// and 5) Japanese, a common character unless a letter follows it.
RunWeigher::Alone AloneOfRow(unsigned row) {
  if (row == 4 || row == 5) return RunWeigher::Alone::kJapanese;
  return RowScore(row) == 2 ? RunWeigher::Alone::kJapaneseUnlessLetterFollows
                            : RunWeigher::Alone::kNothing;
}

bool IsMultibyteUtf8(std::string_view bytes) {
  bool multibyte = false;
  for (size_t i = 0; i < bytes.size();) {
    if ((bytes[i] & 0x80) == 0) {
      ++i;
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8(bytes, i);
    if (!sequence.wellFormed) return false;
    multibyte = true;
    i += sequence.length;
  }
  return multibyte;
}

bool HasJisEscape(std::string_view bytes) {
  constexpr std::string_view kDesignations[] = {"\x1B$B", "\x1B$@", "\x1B(B",
                                                "\x1B(J", "\x1B(I", "\x1B$(D"};
  for (size_t at = bytes.find('\x1B'); at != std::string_view::npos;
       at = bytes.find('\x1B', at + 1)) {
    for (const std::string_view designation : kDesignations) {
      if (bytes.substr(at, designation.size()) == designation) return true;
    }
  }
  return false;
}

// The user-defined area of code page 932 (lead bytes 0xF0-0xF9): no text
// but a few carriers' pictographs holds it.
bool IsUserDefined932(unsigned char lead) { return lead >= 0xF0 && lead <= 0xF9; }

Reading ReadAsCp932(std::string_view bytes) {
  Reading reading;
  RunWeigher runs(bytes, reading);
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
    } else if (!IsLeadByte932(b)) {
      // 0x80, 0xA0 and 0xFD-0xFF decode, but no Japanese text holds them.
      if (b < 0xA1 || b > 0xDF) {
        reading.Broken();
      } else {
        reading.score += KatakanaScore(b);
        runs.Character(i, 1, RunWeigher::Alone::kNothing, KatakanaScore(b) != 0);
      }
      ++i;
    } else if (Cp932CharacterLength(bytes, i) == 0) {
      reading.Broken();
      ++i;
    } else {
      const auto trail = static_cast<unsigned char>(bytes[i + 1]);
      const unsigned row = (b - (b < 0xA0 ? 0x81u : 0xC1u)) * 2 + (trail >= 0x9F ? 2 : 1);
      reading.score += RowScore(row);
      if (IsUserDefined932(b)) {
        ++reading.against;
      } else {
        runs.Character(i, 2, AloneOfRow(row), RowScore(row) == 2);
      }
      i += 2;
    }
  }
  runs.Close();
  return reading;
}

Reading ReadAsEucJp(std::string_view bytes) {
  Reading reading;
  RunWeigher runs(bytes, reading);
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t length = EucJpCharacterLength(bytes, i);
    if (length == 0) {
      reading.Broken();
      ++i;
      continue;
    }
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (b == 0x8E) {
      reading.score += KatakanaScore(next);
      runs.Character(i, length, RunWeigher::Alone::kNothing, KatakanaScore(next) != 0);
    } else if (b == 0x8F) {
      reading.score += 1;  // a kanji of JIS X 0212, rare but Japanese
      runs.Character(i, length, RunWeigher::Alone::kNothing, false);
    } else {
      reading.score += RowScore(b - 0xA0u);
      runs.Character(i, length, AloneOfRow(b - 0xA0u), RowScore(b - 0xA0u) == 2);
    }
    i += length;
  }
  runs.Close();
  return reading;
}

}  // namespace

Charset GuessCharset(std::string_view bytes) {
  const bool eightBit = !IsAsciiBytes(bytes);
  if (eightBit && IsMultibyteUtf8(bytes)) return Charset::kUtf8;
  if (HasJisEscape(bytes)) return Charset::kIso2022Jp;
  if (!eightBit) return Charset::kUnlabelled;
  const Reading cp932 = ReadAsCp932(bytes);
  const Reading eucJp = ReadAsEucJp(bytes);
  const bool cp932Plausible = cp932.Plausible();
  if (eucJp.Plausible() &&
      (!cp932Plausible || (eucJp.valid && (!cp932.valid || eucJp.score > cp932.score)))) {
    return Charset::kEucJp;
  }
  return cp932Plausible ? Charset::kShiftJis : Charset::kWindows1252;
}

}  // namespace boxferry
