// The header fields of MIME mail: encoded words, the Date line, the
// parameters of Content-Type and Content-Disposition (RFC 2045, 2231).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mail/mime_header.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

// Expected values are bytes of code page 932, two for each character here, so the tests in this
// file that use them need SystemCodePage() to be that page.
const std::string kTesuto = "\x83\x65\x83\x58\x83\x67";  // テスト in code page 932
const std::string kTe = "\x83\x65";                      // テ
const char kTesutoWord[] = "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=";

// Fixes the target code page, so that a case needs only the raw value and the bytes expected.
std::string Decode(std::string_view value) { return DecodeHeaderValue(SystemCodePage(), value); }

// A word that can be read is replaced, and one that cannot stays exactly as written, along with
// the spaces around it. Spaces between two words go only when both are read.
TEST(DecodeHeaderValue, ReplacesEncodedWords) {
  struct Case {
    const char* name;
    std::string value;
    std::string decoded;
  };
  // A std::string, because the cases join it to literals with +, which two character pointers do
  // not allow.
  const std::string tesutoWord = kTesutoWord;
  // Neighbouring words of one charset have to be joined as bytes before conversion. In the split
  // UTF-8 case the first word holds two of the character's three bytes and the second word the
  // last one; converted one by one, neither would give the character. A character left incomplete
  // at the end becomes "?".
  const Case cases[] = {
      {"ISO-2022-JP, B", tesutoWord, kTesuto},
      {"letter case free", "=?iso-2022-jp?b?GyRCJUYlOSVIGyhC?=", kTesuto},
      {"UTF-8, Q with underscore", "=?utf-8?q?=E3=83=86_x=3f?=", kTe + " x?"},
      {"language suffix", "=?UTF-8*ja?B?44OG?=", kTe},
      {"plain text around a word keeps its spaces", "Re: " + tesutoWord + " plain",
       "Re: " + kTesuto + " plain"},
      {"word next to text", "(" + tesutoWord + ")", "(" + kTesuto + ")"},
      {"space and tab between words dropped",
       "=?ISO-2022-JP?B?GyRCJUYbKEI=?= \t =?ISO-2022-JP?B?GyRCJTklSBsoQg==?=", kTesuto},
      {"words of two charsets", "=?UTF-8?B?44OG?= " + tesutoWord, kTe + kTesuto},
      {"UTF-8 character split across two words", "=?UTF-8?B?44M=?= =?UTF-8?B?hg==?=", kTe},
      {"JIS escape in the first word only",
       "=?ISO-2022-JP?B?GyRCJUY=?= =?ISO-2022-JP?B?JTklSBsoQg==?=", kTesuto},
      {"missing padding tolerated", "=?UTF-8?B?44M?=", "?"},
      {"empty word",
       "a =?UTF-8?B?"
       "?= b",
       "a  b"},
      {"an unknown charset is read by the guess: UTF-8", "=?x-unknown?B?44OG?= " + tesutoWord,
       kTe + kTesuto},
      {"an unknown charset is read by the guess: code page 932", "=?NONE?B?g2WDWINn?=", kTesuto},
      {"an unknown charset is read by the guess: 7-bit", "=?x-unknown?Q?TEST?=", "TEST"},
      {"character outside the alphabet", "=?UTF-8?B?44*G?=", "=?UTF-8?B?44*G?="},
      {"a digit short of a byte at the end is dropped", "=?UTF-8?B?44OGa?=", kTe},
      {"padding that ends a group starts a new one", "=?UTF-8?B?44M=hg==?=", kTe},
      {"padding where none belongs", "=?UTF-8?B?44=OG?=", kTe},
      {"one padding too many", "=?iso-2022-jp?b?GyRCJUYlOSVIGyhCCg=?=", kTesuto + "\n"},
      {"two paddings after a group of three",
       "=?ISO-2022-JP?B?GyRCJUYlOSVIJUgbKEI==?=", kTesuto + "\x83\x67"},
      {"one padding of two", "=?us-ascii?B?VEVTVA=?=", "TEST"},
      {"malformed = in Q", "=?UTF-8?Q?=E3=8?=", "=?UTF-8?Q?=E3=8?="},
      {"unknown encoding", "=?UTF-8?X?44OG?=", "=?UTF-8?X?44OG?="},
      {"a broken word keeps the spaces around it",
       "=?UTF-8?B?44OG?= =?UTF-8?B?*?= =?UTF-8?B?44OG?=", kTe + " =?UTF-8?B?*?= " + kTe},
      {"a word broken by a fold is joined again",
       "=?UTF-8?B?44\t OG?= =?UTF-8?Q?=E3=83 =86?=", kTe + kTe},
      {"a broken word before another is kept",
       "=?UTF-8?B?44 =?UTF-8?B?44OG?=", "=?UTF-8?B?44 " + kTe},
      {"unterminated word", "=?UTF-8?B?44OG", "=?UTF-8?B?44OG"},
      {"false start before a word", "=?=?UTF-8?B?44OG?=", "=?" + kTe},
      {"raw JIS outside words", "\x1B$B%F\x1B(B =?UTF-8?B?44OG?=", kTe + " " + kTe},
      {"raw code page 932 kept, a stray escape is ?", kTesuto + " x\x1B", kTesuto + " x?"},
  };
  for (const Case& c : cases) {
    // The case name is printed because the values hold raw bytes that are hard to tell apart in a
    // failure.
    EXPECT_EQ(Decode(c.value), c.decoded) << c.name;
  }
}

// Long and hostile values, each in linear time.
TEST(DecodeHeaderValue, LongValues) {
  std::string base64;
  std::string expected;
  // Gives one word of 100,000 base64 characters and 50,000 expected bytes, far beyond the length
  // of a usual header line.
  for (int i = 0; i < 25000; ++i) {
    base64 += "44OG";  // テ
    expected += kTe;
  }
  EXPECT_EQ(Decode("=?UTF-8?B?" + base64 + "?="), expected);

  std::string words;
  std::string falseStarts;
  // The first string holds 20,000 good words, the second as many openings that never become a
  // word. Searching the rest of the value anew from each opening would take time that grows with
  // the square of the length.
  for (int i = 0; i < 20000; ++i) {
    words += "=?UTF-8?B?44OG?= ";
    falseStarts += "=?=?B?";
  }
  // Each word gives two bytes, 40,000 in all. The spaces between words are dropped, but the one
  // after the last word has no word behind it and stays.
  EXPECT_EQ(Decode(words), expected.substr(0, 40000) + " ");
  EXPECT_EQ(Decode(falseStarts), falseStarts);
  // One opening followed by 400,000 characters and no end: the whole value has to come back
  // unchanged.
  const std::string unterminated = "=?UTF-8?B?" + base64 + base64 + base64 + base64;
  EXPECT_EQ(Decode(unterminated), unterminated);
}

// The result is built in one fixed form: "Date: " however the name was written, no weekday, no
// leading zero in the day, two digits for hour, minute and second, and comments gone.
TEST(NormalizeDateLine, RewritesTheDateOfRfc5322) {
  struct Case {
    const char* line;
    // Holds no value where day, month or year cannot be read; trouble further on in the line still
    // gives a date.
    std::optional<std::string> normalized;
  };
  // What cannot be read costs as little as possible. Second 61 becomes 00 and the zone stays,
  // while 60 is kept as a leap second; an unreadable zone such as +900 is left out; hour 24 or
  // minute 60 drops time and zone but keeps the date. Short years are completed: 00 gives 2000, 99
  // gives 1999, and 101 counts from 1900 and gives 2001.
  const Case cases[] = {
      {"Date: Fri, 18 Aug 2000 05:47:32 +0900", "Date: 18 Aug 2000 05:47:32 +0900"},
      {"Date:   3 aug 2000 5:07 +0900 (JST)", "Date: 3 Aug 2000 05:07:00 +0900"},
      {"Date: fri 18 AUG 2000 05:47:32 -0000", "Date: 18 Aug 2000 05:47:32 -0000"},
      {"Date:Fri,18 Aug 2000\t 05:47:32  JST", "Date: 18 Aug 2000 05:47:32 JST"},
      {"Date: 08 Aug 00 23:59:60 GMT", "Date: 8 Aug 2000 23:59:60 GMT"},
      {"Date: 31 Dec 99 00:00:00 UT", "Date: 31 Dec 1999 00:00:00 UT"},
      {"Date: 1 Jan 101 00:00 +0000", "Date: 1 Jan 2001 00:00:00 +0000"},
      {"Date: 1 Jan 2001 12 : 34 : 56 +0900 (JST (Japan)) ", "Date: 1 Jan 2001 12:34:56 +0900"},
      {"Date: 1 Jan 2001 12:34", "Date: 1 Jan 2001 12:34:00"},
      {"Date: 1 Jan 2001 12:34 (no zone)", "Date: 1 Jan 2001 12:34:00"},
      {"DATE : 1 Jan 2001 12:34 +0900", "Date: 1 Jan 2001 12:34:00 +0900"},
      {"Date: Fry, 1 Jan 2001 12:34 +0900", "Date: 1 Jan 2001 12:34:00 +0900"},
      {"Date: Monday, 1 January 2001 12.34.56 +0900", "Date: 1 Jan 2001 12:34:56 +0900"},
      {"Date: Mon Jan  1 12:34:56 2001", "Date: 1 Jan 2001 12:34:56"},
      {"Date: Mon, Jan 1, 2001 12:34", "Date: 1 Jan 2001 12:34:00"},
      {"Date: 1 Jan 2001 12:3 +0900", "Date: 1 Jan 2001 12:03:00 +0900"},
      {"Date: 1 Jan 2001 12:34:61 +0900", "Date: 1 Jan 2001 12:34:00 +0900"},
      {"Date: 1 Jan 2001 12:34:x5 +0900", "Date: 1 Jan 2001 12:34:00 +0900"},
      {"Date: 1 Jan 2001 12:34 +900", "Date: 1 Jan 2001 12:34:00"},
      {"Date: 1 Jan 2001 12:34 -600", "Date: 1 Jan 2001 12:34:00"},
      {"Date: 1 Jan 2001 12:34 H0500", "Date: 1 Jan 2001 12:34:00"},
      {"Date: 1 Jan 2001 12:34 JAPANST", "Date: 1 Jan 2001 12:34:00"},
      {"Date: 1 Jan 2001 12:34 +0900 (JST", "Date: 1 Jan 2001 12:34:00 +0900"},
      {"Date: 1 Jan 2001 12:34 +0900 JST", "Date: 1 Jan 2001 12:34:00 +0900"},
      {"Date: 1 Jan 2001 24:00 +0900", "Date: 1 Jan 2001"},
      {"Date: 1 Jan 2001 12:60 +0900", "Date: 1 Jan 2001"},
      {"Date: 1 Jan 2001", "Date: 1 Jan 2001"},
      {"Date: 1 Jam 2001 12:34 +0900", std::nullopt},
      {"Date: 32 Jan 2001 12:34 +0900", std::nullopt},
      {"Date: 0 Jan 2001 12:34 +0900", std::nullopt},
      {"Date: 1 Jan 20011 12:34 +0900", std::nullopt},
      {"Date: 1 Jan 12:34 +0900", std::nullopt},
      {"Dated: 1 Jan 2001 12:34 +0900", std::nullopt},
      {"Date: ", std::nullopt},
  };
  for (const Case& c : cases) {
    // An absent result equals only std::nullopt, so an empty string would not pass for a refused
    // line.
    EXPECT_EQ(NormalizeDateLine(c.line), c.normalized) << c.line;
  }
}

// Type and subtype come out in lower case, while charset and boundary keep their letters, as a
// boundary has to match the lines of the body exactly. A missing type or subtype is filled in as
// text/plain.
TEST(ParseContentType, ReadsTypeAndParameters) {
  struct Case {
    const char* value;
    const char* type;
    const char* subtype;
    const char* charset;
    const char* boundary;
    // Tells a missing name from an empty one, which the string alone cannot.
    bool hasName;
    std::string name;
  };
  // The starred form wins over the plain one, wherever it stands. Numbered sections are put in
  // order by number: boundary*1 "two" comes first in the value, yet "one%2D" of section 0 leads
  // and gives "one-two". Encoded words are read in a name but not in a boundary, so "=?a?b?="
  // stays as it is.
  const Case cases[] = {
      {"text/plain; charset=ISO-2022-JP", "text", "plain", "ISO-2022-JP", "", false, ""},
      {"Multipart/Mixed;\tBoundary=\"--=_Part (1); \\\"x\\\"\" ; charset=\"utf-8\"", "multipart",
       "mixed", "utf-8", "--=_Part (1); \"x\"", false, ""},
      {"multipart/alternative; boundary=AbC=_x (a comment)", "multipart", "alternative", "",
       "AbC=_x", false, ""},
      {"multipart/mixed; boundary*=''=?a%3Fb?=; boundary=plain", "multipart", "mixed", "",
       "=?a?b?=", false, ""},
      {"multipart/mixed; boundary*1=\"two\"; boundary*0*=us-ascii'en'one%2D", "multipart", "mixed",
       "", "one-two", false, ""},
      {"text (comment) / html (more); charset = us-ascii (Plain text)", "text", "html", "us-ascii",
       "", false, ""},
      {"", "text", "plain", "", "", false, ""},
      {"text; charset=euc-jp", "text", "plain", "euc-jp", "", false, ""},
      {"text/; charset=euc-jp", "text", "plain", "euc-jp", "", false, ""},
      {"application/octet-stream; name=\"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=.doc\"", "application",
       "octet-stream", "", "", true, kTesuto + ".doc"},
      {"application/octet-stream; name==?UTF-8?B?44OG?=", "application", "octet-stream", "", "",
       true, kTe},
      // A trail byte 0x5C of code page 932 quotes nothing.
      {"application/octet-stream; name=\"\x83\x5C\"", "application", "octet-stream", "", "", true,
       "\x83\x5C"},
      {"application/octet-stream; name=\"a.txt\"; name*=UTF-8''%E3%83%86", "application",
       "octet-stream", "", "", true, kTe},
  };
  for (const Case& c : cases) {
    const MediaType media = ParseContentType(SystemCodePage(), c.value);
    EXPECT_EQ(media.type, c.type) << c.value;
    EXPECT_EQ(media.subtype, c.subtype) << c.value;
    EXPECT_EQ(media.charset, c.charset) << c.value;
    EXPECT_EQ(media.boundary, c.boundary) << c.value;
    EXPECT_EQ(media.hasName, c.hasName) << c.value;
    EXPECT_EQ(media.name, c.name) << c.value;
  }
}

// Covers the several ways a filename may be written: plain, as an encoded word, percent-coded, and
// cut into numbered sections, where sections that start at 0 win over a plain filename.
TEST(ParseContentDisposition, DecodesFilenames) {
  struct Case {
    const char* value;
    bool attachment;
    // False when the parameter has no value, or when there is only a section 1 with nothing before
    // it and no plain filename to fall back on.
    bool hasFilename;
    std::string filename;
  };
  // Sections are joined before they are converted: with iso-2022-jp, section 0 switches to
  // two-byte characters and section 1 goes on in that state, and an encoded word cut between two
  // sections is whole only after joining. Percent codes count only in sections whose name ends in
  // a star, so "a%41" stays and the starred %41 gives A. A broken code such as %ZZ is kept as
  // text.
  const Case cases[] = {
      {"inline", false, false, ""},
      {"ATTACHMENT; filename=\"a b.txt\"", true, true, "a b.txt"},
      {"attachment; filename=\"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\"", true, true, kTesuto},
      {"attachment; filename*0*=UTF-8''%E3%83%86; filename*1*=%E3%82%B9%E3%83%88.txt", true, true,
       kTesuto + ".txt"},
      {"attachment; filename*1*=%25%48%1B%28B.txt; filename*0*=iso-2022-jp'ja'%1B%24B%25F%259",
       true, true, kTesuto + ".txt"},
      {"attachment; filename*0=\"a%41\"; filename*1*=%41; filename=\"plain.txt\"", true, true,
       "a%41A"},
      {"attachment; filename*=''%83%65", true, true, kTe},
      {"attachment; filename*=UTF-8'en'%E3%83%86%ZZ%", true, true, kTe + "%ZZ%"},
      {"attachment; filename*0=\"=?UTF-8?B?44\"; filename*1=\"OG?=\"", true, true, kTe},
      // Sections after a gap, and a section without section 0, are not read.
      {"attachment; filename*0=a; filename*2=c", true, true, "a"},
      {"attachment; filename*1=b; filename=\"plain.txt\"", true, true, "plain.txt"},
      {"attachment; filename*1=b", true, false, ""},
      {"attachment; filename", true, false, ""},
  };
  for (const Case& c : cases) {
    const Disposition disposition = ParseContentDisposition(SystemCodePage(), c.value);
    EXPECT_EQ(disposition.attachment, c.attachment) << c.value;
    EXPECT_EQ(disposition.hasFilename, c.hasFilename) << c.value;
    EXPECT_EQ(disposition.filename, c.filename) << c.value;
  }
}

// A value with thousands of sections is read in bounded work.
TEST(ParseContentDisposition, BoundsContinuations) {
  std::string value = "attachment";
  // The body sees i from 19999 down to 0, so the section numbers run from 999 to 0 twenty times
  // over. Every number is repeated, and section 0, which a filename needs, comes last in each
  // round.
  for (int i = 20000; i-- > 0;) value += "; filename*" + std::to_string(i % 1000) + "=x";
  const Disposition disposition = ParseContentDisposition(SystemCodePage(), value);
  EXPECT_TRUE(disposition.hasFilename);
  // One x for each different number makes 1000 at most, so repeats must not add up. An upper bound
  // rather than an exact size leaves the parser free to stop at fewer sections.
  EXPECT_LE(disposition.filename.size(), 1000u);
}

// Letter case and surrounding blanks do not matter. Whatever is neither of the two encodings, an
// empty value included, is identity, so the text is then passed on undecoded.
TEST(ParseTransferEncoding, NamesBase64AndQuotedPrintable) {
  struct Case {
    const char* value;
    TransferEncoding encoding;
  };
  const Case cases[] = {
      {"base64", TransferEncoding::kBase64},
      {" BASE64\t", TransferEncoding::kBase64},
      {"Quoted-Printable", TransferEncoding::kQuotedPrintable},
      {"7bit", TransferEncoding::kIdentity},
      {"8bit", TransferEncoding::kIdentity},
      {"x-uuencode", TransferEncoding::kIdentity},
      {"", TransferEncoding::kIdentity},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTransferEncoding(c.value), c.encoding) << c.value;
  }
}

}  // namespace
}  // namespace boxferry
