#include "conversion/memo_title.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "mail/mailbox_reader.h"
#include "store/attempt.h"
#include "text/ascii.h"
#include "text/decimal.h"
#include "text/narrow.h"
#include "text/tools.h"

namespace boxferry {
namespace {

constexpr std::u16string_view kSubjectHeader = u"Subject:";
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

// The number at the start of token, with an optional sign, formatted with at
// least two digits; "00" when the token does not begin with one. Digits are
// kept as text, so no day token can overflow.
std::u16string FormatDay(std::u16string_view token) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) {
    negative = token[i] == u'-';
    ++i;
  }
  while (i < token.size() && token[i] == u'0') ++i;
  const size_t first = i;
  while (i < token.size() && token[i] >= u'0' && token[i] <= u'9') ++i;
  const std::u16string_view digits = token.substr(first, i - first);
  return PadDigits(negative && !digits.empty(), digits, 2);  // zero has no sign
}

// The month number 1 to 12 that token names, ignoring the case of a to z; 0 for none.
int MonthNumber(std::u16string_view token) {
  if (token.size() != 3) return 0;
  for (int n = 1; n <= 12; ++n) {
    const std::string_view name = kMonthNames[static_cast<size_t>(n - 1)];
    bool same = true;
    for (size_t k = 0; k < 3; ++k) {
      same = same && UpperAscii(token[k]) == UpperAscii(static_cast<char16_t>(name[k]));
    }
    if (same) return n;
  }
  return 0;
}

// Tokens 1 to 5 of the Date line split at single spaces, trimmed: one pass
// for the day, the month and the time.
struct DateTokens {
  explicit DateTokens(const std::u16string& dateLine) {
    int32_t position = 1;
    for (std::u16string& token : tokens) token = Trim(GetToken(dateLine, position, u" "));
  }
  // Token number index, 1-based.
  const std::u16string& operator[](int index) const {
    return tokens[static_cast<size_t>(index - 1)];
  }
  std::array<std::u16string, 5> tokens;
};

std::u16string Substring(std::u16string_view text, size_t start, size_t count) {
  if (start >= text.size()) return {};
  return std::u16string(text.substr(start, count));
}

}  // namespace

std::u16string MakeMemoTitle(const CurrentSettings& settings, const CodePage& codePage,
                             int32_t messageCount, const std::u16string& dateLine,
                             const std::u16string& subjectLine) {
  try {
    int64_t budget = static_cast<int64_t>(settings.titleWidth) - 4;
    std::u16string title = Decimal(messageCount, 3);

    std::optional<DateTokens> date;
    if (settings.options.hdDate != 0 || settings.options.hdTime != 0) date.emplace(dateLine);
    if (settings.options.hdDate != 0) {
      const std::u16string& day = (*date)[2];
      const int month = MonthNumber((*date)[3]);
      if (month != 0) {
        title += u' ';
        title += Decimal(month, 2);
        title += u'.';
        title += FormatDay(day);
        budget -= 6;
      }
    }

    if (settings.options.hdTime != 0) {
      const std::u16string& time = (*date)[5];
      title += u' ';
      title += Substring(time, 0, 2);
      title += Substring(time, 3, 2);
      budget -= 5;
    }

    std::u16string subject =
        Trim(Substring(subjectLine, kSubjectHeader.size(), std::u16string::npos));
    if (settings.options.hdSpc != 0) {
      subject = ReplaceChar(subject, u" ", u"");
      subject = ReplaceChar(subject, u"\u3000", u"");
    }
    if (settings.options.hdAnk != 0) subject = ToNarrow(subject);
    subject = RemoveFileNameChars(codePage, subject, u"");

    const auto cutBudget = static_cast<int32_t>(std::max<int64_t>(budget, kInt32Min));
    title += u' ';
    title += MidAnsiBytes(codePage, subject, 1, cutBudget);

    const int32_t length = AnsiByteLen(codePage, title);
    if (length < 0 || length > settings.titleWidth) return {};
    title.append(static_cast<size_t>(settings.titleWidth - length), u' ');
    return title;
  } catch (...) {
    return {};
  }
}

MemoName MemoPaths(const CurrentSettings& settings, const CodePage& codePage,
                   std::u16string_view destination, int32_t number, std::string_view subjectLine,
                   std::string_view dateLine) {
  std::string decodedSubject, decodedDate;
  if (settings.options.decode != 0) {
    decodedSubject.assign(subjectLine);
    decodedDate.assign(dateLine);
    DecodeTitleLines(codePage, decodedSubject, decodedDate);
    subjectLine = decodedSubject;
    dateLine = decodedDate;
  }
  // A real title is always titleWidth bytes, so the number alone never
  // names another memo of the slot.
  const std::u16string numberTitle = Decimal(number, 3);
  std::u16string title = Attempt(
      [&] {
        return MakeMemoTitle(settings, codePage, number, codePage.ToUnicode(dateLine),
                             codePage.ToUnicode(subjectLine));
      },
      std::u16string{});
  // Only the subject is cleaned of the characters a file name may not hold;
  // the time part keeps a Date line's characters, so a separator or a colon
  // there would name a file in a sub-folder or a stream of another file, and
  // a wildcard or quote is a name that Windows refuses but POSIX takes.
  // Such a title names no memo, and the number alone does, on every system.
  if (title.empty() || title.find_first_of(kRefusedFileNameChars) != std::u16string::npos) {
    title = numberTitle;
  }
  // A name the file system refuses (a control character from the subject,
  // a folder of that name, say) falls back to the number alone rather than
  // losing the memo.
  MemoName name;
  name.path.append(destination).append(title).append(u".txt");
  if (title != numberTitle) name.fallback.append(destination).append(numberTitle).append(u".txt");
  return name;
}

}  // namespace boxferry
