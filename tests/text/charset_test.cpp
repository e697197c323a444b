// The charsets of received mail into code page 932: JIS by arithmetic (so the
// Windows rows of ISO-2022-JP and EUC-JP mail survive), the shift states of
// ISO-2022-JP, and the charsets that go through UTF-16.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/codepage.h"
#include "text/utf8.h"
#include "double_byte_codes.h"

namespace boxferry {
namespace {

// テスト in code page 932 and in JIS X 0208.
const std::string kTesutoCp932 = "\x83\x65\x83\x58\x83\x67";
// The pairs %F, %9 and %H are the codes 0x8365, 0x8358 and 0x8367. The text starts and ends in
// ASCII, so other bytes can stand on both sides of it in the cases below.
const std::string kTesutoJis = "\x1B$B%F%9%H\x1B(B";

// One converter takes all chunks in order, so what it keeps between calls shows in the result, and
// each Convert starts with a fresh one. There is no closing call, so a character cut by the end of
// the input must show in the output of Append itself: in ISO-2022-JP the chunks "%F%" and "%9 %"
// each give a "?" for their last byte. UTF-16 instead holds a half unit back for the next chunk.
std::string Convert(Charset charset, const std::vector<std::string>& chunks) {
  Cp932Converter converter(SystemCodePage(), charset);
  std::string out;
  for (const std::string& chunk : chunks) converter.Append(chunk, out);
  return out;
}

// Labels match without regard to case, and blanks, quotation marks and a language suffix after "*"
// do not count. What is left must match as a whole: "UTF-8*en-us" is UTF-8, but "utf-8x" is
// unknown, and so is "*ja", which has no name before the star. Unknown gives nullopt, not a
// default charset.
TEST(CharsetFromLabel, KnowsTheLabelsOfJapaneseMail) {
  struct Case {
    const char* label;
    std::optional<Charset> charset;
  };
  const Case cases[] = {
      {"Shift_JIS", Charset::kShiftJis},
      {"x-sjis", Charset::kShiftJis},
      {"CP932", Charset::kShiftJis},
      {"Windows-31J", Charset::kShiftJis},
      {"MS_Kanji", Charset::kShiftJis},
      {"ISO-2022-JP", Charset::kIso2022Jp},
      {"csISO2022JP", Charset::kIso2022Jp},
      {"iso-2022-jp*ja", Charset::kIso2022Jp},
      {" \"iso-2022-jp\" ", Charset::kIso2022Jp},
      {"EUC-JP", Charset::kEucJp},
      {"cseucpkdfmtjapanese", Charset::kEucJp},
      {"utf8", Charset::kUtf8},
      {"UTF-8*en-us", Charset::kUtf8},
      {"ANSI_X3.4-1968", Charset::kUsAscii},
      {"latin1", Charset::kWindows1252},
      {"ISO_8859-1", Charset::kWindows1252},
      {"cp1252", Charset::kWindows1252},
      {"iso-8859-9", Charset::kWindows1254},
      {"TIS-620", Charset::kWindows874},
      {"GB2312", Charset::kGb18030},
      {"gbk", Charset::kGb18030},
      {"Big5-HKSCS", Charset::kBig5},
      {"ks_c_5601-1987", Charset::kEucKr},
      {"KOI8-U", Charset::kKoi8U},
      {"iso-8859-8-i", Charset::kIso8859_8},
      {"x-mac-ukrainian", Charset::kMacCyrillic},
      {"UTF-16", Charset::kUtf16Le},
      {"utf-16be", Charset::kUtf16Be},
      {"UTF-7", Charset::kUtf7},
      {"x-user-defined", Charset::kXUserDefined},
      // Unknown: the caller treats the text as unlabelled.
      {"ISO-2022-JP-2", std::nullopt},
      {"iso-2022-kr", std::nullopt},
      {"utf-8x", std::nullopt},
      {"", std::nullopt},
      {"*ja", std::nullopt},
      {"\"\"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetFromLabel(c.label), c.charset) << c.label;
  }
}

// Shared by the table of conversions and the UTF-16 stream test; expected is the output of all
// chunks joined together.
struct ConversionCase {
  const char* name;
  Charset charset;
  std::vector<std::string> chunks;  // one Append call each
  std::string expected;
};

// The JIS rows can be checked by hand. For "y!", 79 21, the zero-based row is 0x79 - 0x21 = 88, so
// the lead is number 44, which is 0xED once the gap between 0x9F and 0xE0 is skipped; cell 0 of an
// even row has trail byte 0x40, hence ED 40. "|~" is row 91 and cell 93: odd rows start at trail
// byte 0x9F, hence EE FC.
TEST(Cp932Converter, ConvertsEachCharset) {
  // One windows-1252 row takes its expected bytes from the code page itself. It checks which
  // characters 0x80, 0x85, 0x91 and 0x81 become, not how code page 932 writes them.
  const CodePage& codePage = SystemCodePage();
  // Broken input must not swallow the ASCII text after it. In Shift_JIS the unassigned EF 40 gives
  // "?@", as its trail byte is ASCII and is read again, while FC FC gives a single "?". The same
  // holds for a lead byte before a space and for EUC-JP 8E before "a". In UTF-8 the cut E3 83 is
  // one "?", the overlong C0 AF two and the surrogate ED A0 80 three.
  const ConversionCase cases[] = {
      // ISO-2022-JP
      {"kana", Charset::kIso2022Jp, {"a" + kTesutoJis + "b"}, "a" + kTesutoCp932 + "b"},
      {"NEC row 13: circled one, kabushiki, numero",
       Charset::kIso2022Jp,
       {"\x1B$B-!-j-b\x1B(B"},
       "\x87\x40\x87\x8A\x87\x82"},
      {"NEC-selected IBM rows 89 and 92 as code page 932 holds them",
       Charset::kIso2022Jp,
       {"\x1B$By!|~\x1B(B"},
       "\xED\x40\xEE\xFC"},
      {"JIS C 6226 escape and JIS Roman", Charset::kIso2022Jp, {"\x1B$@%F\x1B(Jx"}, "\x83\x65x"},
      {"ESC ( I katakana", Charset::kIso2022Jp, {"\x1B(I1_\x1B(Bx"}, "\xB1\xDFx"},
      {"katakana set: 0x60-0x7E name nothing", Charset::kIso2022Jp, {"\x1B(I1`"}, "\xB1?"},
      {"SO and SI",
       Charset::kIso2022Jp,
       {"a\x0E"
        "1_\x0F"
        "1"},
       "a\xB1\xDF"
       "1"},
      {"SO inside two-byte text",
       Charset::kIso2022Jp,
       {"\x1B$B%F\x0E"
        "1\x0F%F"},
       "\x83\x65\xB1\x83\x65"},
      {"state carries across calls",
       Charset::kIso2022Jp,
       {"\x1B$B%F", "%9", "%H\x1B(B", "a"},
       kTesutoCp932 + "a"},
      {"SO carries across calls",
       Charset::kIso2022Jp,
       {"\x0E", "1\x0F", "1"},
       "\xB1"
       "1"},
      {"unknown escape is one ?, the set stays",
       Charset::kIso2022Jp,
       {"\x1B$B%F\x1B$A%9\x1B(B"},
       "\x83\x65?\x83\x58"},
      {"escape cut short at the end", Charset::kIso2022Jp, {"ab\x1B$"}, "ab?"},
      {"escape cut short by a control byte", Charset::kIso2022Jp, {"\x1B\r\n"}, "?\r\n"},
      {"space and CR inside two-byte text pass, 8-bit bytes do not",
       Charset::kIso2022Jp,
       {"\x1B$B%F %9\r\n\x83"},
       "\x83\x65 \x83\x58\r\n?"},
      {"JIS X 0208 codes code page 932 lacks: row 9, a pictograph's row 85, row 94",
       Charset::kIso2022Jp,
       {"\x1B$B)!u!~~%F\x1B(B"},
       "???\x83\x65"},
      {"JIS X 0212: a tilde, an IBM kanji, a letter code page 932 lacks",
       Charset::kIso2022Jp,
       {"\x1B$(D\"70)+!\x1B(Bx"},
       "\x81\x60\xFA\x68?x"},
      {"8-bit bytes in katakana", Charset::kIso2022Jp, {"\x1B(I1\xB1"}, "\xB1?"},
      {"code page 932 in the ASCII state: an unassigned code and a lead byte at the end",
       Charset::kIso2022Jp,
       {kTesutoCp932 + "\x85\x40\x85\x9F\x81"},
       kTesutoCp932 + "?@??"},
      {"a lone first byte of a pair",
       Charset::kIso2022Jp,
       {"\x1B$B%F%", "%9 %"},
       "\x83\x65?\x83\x58 ?"},
      {"Shift_JIS mislabelled as ISO-2022-JP passes",
       Charset::kIso2022Jp,
       {kTesutoCp932},
       kTesutoCp932},
      // Unlabelled: code page 932 already, JIS escapes decoded, SO and SI are bytes.
      {"unlabelled code page 932 unchanged",
       Charset::kUnlabelled,
       {kTesutoCp932 + " \x87\x40\xED\x40\xA0\xFF"},
       kTesutoCp932 + " \x87\x40\xED\x40\xA0\xFF"},
      {"unlabelled JIS decoded",
       Charset::kUnlabelled,
       {kTesutoJis + kTesutoCp932},
       kTesutoCp932 + kTesutoCp932},
      {"unlabelled keeps SO and SI",
       Charset::kUnlabelled,
       {"a\x0E"
        "1\x0F"},
       "a\x0E"
       "1\x0F"},
      {"unlabelled ESC ( I",
       Charset::kUnlabelled,
       {"\x1B(I1\x1B(B1"},
       "\xB1"
       "1"},
      {"Shift_JIS decodes JIS escapes too", Charset::kShiftJis, {kTesutoJis}, kTesutoCp932},
      {"Shift_JIS: bytes that name nothing",
       Charset::kShiftJis,
       {"\x81\x20\xEF\x40\xFC\xFC\x81"},
       "? ?@??"},
      // EUC-JP
      {"EUC-JP kana, row 13, row 89",
       Charset::kEucJp,
       {"a\xA5\xC6\xAD\xA1\xF9\xA1"},
       "a\x83\x65\x87\x40\xED\x40"},
      {"EUC-JP half-width katakana", Charset::kEucJp, {"\x8E\xB1\x8E\xDF"}, "\xB1\xDF"},
      {"EUC-JP JIS X 0212: a letter code page 932 lacks, an IBM kanji",
       Charset::kEucJp,
       {"\x8F\xAB\xA1\x8F\xB0\xA9x"},
       "?\xFA\x68x"},
      {"EUC-JP codes code page 932 lacks: row 9, row 85, an empty JIS X 0212 code",
       Charset::kEucJp,
       {"\xA9\xA1\xF5\xA1\x8F\xA1\xA1x"},
       "???x"},
      {"EUC-JP escape", Charset::kEucJp, {"\xA5\xC6\x1B$B"}, "\x83\x65?$B"},
      {"EUC-JP invalid bytes",
       Charset::kEucJp,
       {"\x80\xFF\x8E"
        "a\xA5"
        "b\xA5"},
       "???a?b?"},
      // Through UTF-16
      {"UTF-8 kana", Charset::kUtf8, {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}, kTesutoCp932},
      {"UTF-8 letter code page 932 lacks", Charset::kUtf8, {"caf\xC3\xA9"}, "caf?"},
      {"UTF-8 outside the BMP is one ?", Charset::kUtf8, {"\xF0\x9F\x98\x80!"}, "?!"},
      {"UTF-8 cut sequence and overlong form",
       Charset::kUtf8,
       {"\xE3\x83"
        "a\xC0\xAF\xED\xA0\x80"},
       "?a?????"},
      {"UTF-8 JIS forms of wave dash and minus",
       Charset::kUtf8,
       {"\xE3\x80\x9C\xE2\x88\x92"},
       "\x81\x60\x81\x7C"},
      {"UTF-8 escape", Charset::kUtf8, {"\x1B$B\xE3\x83\x86"}, "?$B\x83\x65"},
      {"US-ASCII: 8-bit as windows-1252", Charset::kUsAscii, {"a\xE9\x83\x65\x85"}, "a??e\x81\x63"},
      {"US-ASCII decodes JIS escapes",
       Charset::kUsAscii,
       {kTesutoJis + "\x1B[0m"},
       kTesutoCp932 + "?0m"},
      {"Latin-1 is windows-1252",
       *CharsetFromLabel("iso-8859-1"),
       {"caf\xE9 \xA3\x80\x85"},
       "caf? \x81\x92?\x81\x63"},
      {"Windows-1252 row 0x80, its C1 control 0x81 a space",
       Charset::kWindows1252,
       {"\x80\x85\x91\x81"},
       codePage.FromUnicode(u"\u20AC\u2026\u2018 ")},
      {"C1 controls are spaces: UTF-8",
       Charset::kUtf8,
       {"a\xC2\x80\xC2\x85\xC2\x9F"
        "b"},
       "a   b"},
      {"C1 controls are spaces: code page 932",
       Charset::kShiftJis,
       {"a\x80"
        "b\x81\x80"},
       "a b\x81\x80"},
  };
  for (const ConversionCase& c : cases) {
    // Both sides go through Hex, so a failure does not put raw code page 932 bytes into the test
    // log.
    EXPECT_EQ(Hex(Convert(c.charset, c.chunks)), Hex(c.expected)) << c.name;
  }
}

// One sample of each further charset, by one of its labels: characters
// that code page 932 holds (kanji, kana, Cyrillic, Greek, symbols) and some
// it lacks. The native and the Windows build must give the same bytes.
TEST(Cp932Converter, ReadsASampleOfEachCharset) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  };
  // "?" stands for a character that code page 932 lacks as well as for broken bytes. In the first
  // utf-7 row "+-" is a plain plus sign, the "-" that closes a run is dropped, so "+Jjo--" leaves
  // one "-", and the "." that ends "+ImIDkQ" is kept. In the broken row "+ZeV-" gives 日 and then
  // "?" for the bits left over. The gb18030 sample also has two four-byte codes; 81 39 A7 39 is
  // U+30FB, which comes out as 81 45.
  const Case cases[] = {
      {"gb18030",
       "\xC8\xD5\xB1\xBE\xD5Z\xA5\xC6\xA5\xB9\xA5\xC8\xBC\xF2\x81"
       "0\x85"
       "7\x81"
       "9\xA7"
       "9",
       "\x93\xFA\x96{\x8C\xEA\x83"
       "e\x83X\x83g?\x81L\x81"
       "E"},
      {"gb2312", "\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\x9Dh\xD7\xD6",
       "\x82\xD0\x82\xE7\x82\xAA\x82\xC8\x8A\xBF\x8E\x9A"},
      {"big5", "\xB4\xFA\xB8\xD5\xA4\xE9\xA5\xBB\xBBy\xA3t",
       "\x91\xAA\x8E\x8E\x93\xFA\x96{\x8C\xEA?"},
      {"ks_c_5601-1987",
       "\xEC\xED\xDC\xE2\xAB\xC6\xAB\xB9\xAB\xC8\xC7\xD1\x8C"
       "c",
       "\x93\xFA\x96{\x83"
       "e\x83X\x83g??"},
      {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2",
       "\x84P\x84\x82\x84y\x84r\x84u\x84\x84, \x84}\x84y\x84\x82"},
      {"koi8-u", "\xEB\xC9\xA7\xD7", "\x84K\x84y?\x84r"},
      {"ibm866", "\xF0\xA6\xA8\xAA",
       "\x84"
       "F\x84w\x84y\x84{"},
      {"iso-8859-2", "Za\xBF\xF3\xB3\xE6 \xB0\xA7", "Za???? \x81\x8B\x81\x98"},
      {"iso-8859-3", "\xA1\xB0", "?\x81\x8B"},
      {"iso-8859-4", "\xC0\xA9\xA4", "???"},
      {"iso-8859-5", "\xBC\xD8\xE0 \xF0", "\x84M\x84y\x84\x82 \x87\x82"},
      {"iso-8859-6", "\xD3\xE4\xC7\xE5", "????"},
      {"iso-8859-7", "\xC1\xE8\xDE\xED\xE1", "\x83\x9F\x83\xC6?\x83\xCB\x83\xBF"},
      {"iso-8859-8", "\xF9\xEC\xE5\xED \xAA", "???? \x81~"},
      {"iso-8859-10", "\xAF\xA7", "?\x81\x98"},
      {"iso-8859-13", "\xC0\xFE\xB0", "??\x81\x8B"},
      {"iso-8859-14", "\xD0\xB6", "?\x81\xF7"},
      {"iso-8859-15", "\xA4\xA6\xB1", "??\x81}"},
      {"iso-8859-16", "\xAA\xA4\xA7", "??\x81\x98"},
      {"macintosh", "\xB0\xAD\xA1", "\x81\x87\x81\x82\x81\x8B"},
      {"x-mac-cyrillic", "\x8C\xEE\xF1\xEA\xE2\xE0", "\x84M\x84\x80\x84\x83\x84{\x84r\x84p"},
      {"windows-874", "\xE4\xB7\xC2\x85",
       "???\x81"
       "c"},
      {"windows-1250",
       "\xC8"
       "e\x9Atina \x84\x85\x94",
       "?e?tina ?\x81"
       "c\x81h"},
      {"windows-1251", "\xCC\xEE\xF1\xEA\xE2\xE0 \x97 \xAB\xBB",
       "\x84M\x84\x80\x84\x83\x84{\x84r\x84p \x81\x5C ??"},
      {"windows-1253", "\xD9\xEC\xDD\xE3\xE1", "\x83\xB6\x83\xCA?\x83\xC1\x83\xBF"},
      {"iso-8859-9", "\xDDstanbul \xFE", "?stanbul ?"},
      {"windows-1255", "\xF9\xEC\xE5\xED", "????"},
      {"windows-1256", "\xE3\xD1\xCD\xC8\xC7", "?????"},
      {"windows-1257", "\xC0\xFEuolas", "??uolas"},
      {"windows-1258", "\xC3\xFE", "??"},
      {"utf-7", "Hi Mom -+Jjo--! +ZeVnLIqe- A+ImIDkQ. 1 +- 1",
       "Hi Mom -?-! \x93\xFA\x96{\x8C\xEA A?\x83\x9F. 1 + 1"},
      {"utf-7: broken runs and 8-bit bytes", "+! +ZeV- +2D3eAA- \xE9+", "?! \x93\xFA? ? ??"},
      {"x-user-defined", "a\x80\xFF\x1B", "a???"},
      {"gb18030: 0x80, 0xFF, a lead byte before a space, a cut four-byte code",
       "\x80\xFF\x81 \x81"
       "0\x81",
       "??? ?0?"},
      {"big5: an empty code takes an ASCII trail byte back",
       "\xA1\x40\x80\x81"
       "A",
       "\x81\x40??A"},
      {"euc-kr: a lead byte at the end", "a\xB0", "a?"},
  };
  for (const Case& c : cases) {
    std::string label = c.label;
    // A row may carry a note after a colon, so one charset can have several rows. Without a colon
    // find returns npos and substr keeps the whole label.
    label = label.substr(0, label.find(':'));
    const std::optional<Charset> charset = CharsetFromLabel(label);
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(charset) << c.label;
    EXPECT_EQ(Hex(Convert(*charset, {c.bytes})), Hex(c.expected)) << c.label;
  }
}

// UTF-16 goes as a stream: pieces cut anywhere join up, a byte order mark at
// the start sets the order.
TEST(Cp932Converter, ReadsUtf16AsAStream) {
  // The pieces with zero bytes are built with an explicit length, since a plain literal would end
  // at the first zero. In the row with the cut pair, 3D D8 waits for 00 DE and both make one
  // character, so one "?"; the later 00 DE has no first half and the last 3D D8 is followed by
  // "b", so each of them is a "?" of its own.
  const ConversionCase cases[] = {
      {"little endian, marked",
       Charset::kUtf16Le,
       {std::string("\xFF\xFE\xE5\x65\x2C\x67\r\0\n\0", 10)},
       "\x93\xFA\x96{\r\n"},
      {"unmarked", Charset::kUtf16Le, {std::string("\xE5\x65\x2C\x67", 4)}, "\x93\xFA\x96{"},
      {"big endian mark under a little endian label",
       Charset::kUtf16Le,
       {std::string("\xFE\xFF\x65\xE5", 4)},
       "\x93\xFA"},
      {"big endian",
       Charset::kUtf16Be,
       {std::string("\x65\xE5\0a", 4)},
       "\x93\xFA"
       "a"},
      {"a later mark is a character", Charset::kUtf16Be, {std::string("\0a\xFE\xFF", 4)}, "a?"},
      {"a unit cut between pieces",
       Charset::kUtf16Le,
       {"\xE5", std::string("\x65\x2C", 2), "\x67"},
       "\x93\xFA\x96{"},
      {"a pair cut between pieces, a lone surrogate",
       Charset::kUtf16Le,
       {std::string("\x3D\xD8", 2), std::string("\x00\xDE"
                                                "a\0\x00\xDE\x3D\xD8"
                                                "b\0",
                                                10)},
       "?a??b"},
      {"an escape", Charset::kUtf16Le, {std::string("\x1B\0$\0", 4)}, "?$"},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(Hex(Convert(c.charset, c.chunks)), Hex(c.expected)) << c.name;
  }
  Cp932Converter converter(SystemCodePage(), Charset::kUtf16Le);
  std::string out;
  // Five bytes: FE FF turns the order to big endian against the label, 00 61 is "a", and the last
  // 00 is half a unit that stays pending.
  converter.Append(std::string("\xFE\xFF\0a\0", 5), out);
  converter.Reset();  // a new part: the cut byte goes, a mark may come again
  // This part is little endian. If the pending 00 had survived Reset, it would pair with FF, the
  // mark would go unseen and the units after it would be cut one byte off.
  converter.Append(std::string("\xFF\xFE"
                               "b\0",
                               4),
                   out);
  EXPECT_EQ(out, "ab");
}

TEST(Cp932Converter, ResetReturnsToAscii) {
  Cp932Converter converter(SystemCodePage(), Charset::kIso2022Jp);
  std::string out;
  // Sets two states at once: the two-byte set is designated by the escape and SO shifts to
  // katakana on top of it.
  converter.Append("\x1B$B\x0E", out);
  converter.Reset();
  // Reset has to clear both. With the two-byte set still on, "%F" would come out as テ; with the
  // shift still on, the three bytes would come out as half-width katakana.
  converter.Append("%F1", out);
  EXPECT_EQ(out, "%F1");
}

// The fast path holds only when Append would give the same bytes back.
TEST(Cp932Converter, PassesUnchangedOnlyWhenAppendWould) {
  struct Case {
    const char* name;
    Charset charset;
    std::string before;  // appended first, to set the state
    std::string bytes;
    bool passes;
  };
  // The answer depends on the state as well as on the bytes: "%F" passes after kTesutoJis, which
  // ends in ASCII, but not after a bare ESC $ B, where it means テ. A lone 0x80 would become a
  // space and does not pass, but as the trail byte of 81 80 it does. In UTF-7 a plus sign opens a
  // coded run, so "1+1" does not pass though it is ASCII.
  const Case cases[] = {
      {"ASCII, ISO-2022-JP", Charset::kIso2022Jp, "", "Subject: x\r", true},
      {"escape, ISO-2022-JP", Charset::kIso2022Jp, "", "a\x1B(B", false},
      {"SI, ISO-2022-JP", Charset::kIso2022Jp, "", "a\x0F", false},
      {"inside two-byte text", Charset::kIso2022Jp, "\x1B$B", "%F", false},
      {"shifted out", Charset::kIso2022Jp, "\x0E", "1", false},
      {"back in ASCII", Charset::kIso2022Jp, kTesutoJis, "%F", true},
      {"code page 932, unlabelled", Charset::kUnlabelled, "", kTesutoCp932 + "\x0E", true},
      {"escape, unlabelled", Charset::kUnlabelled, "", "\x1B$B", false},
      {"inside two-byte text, unlabelled", Charset::kUnlabelled, "\x1B$B", "%F", false},
      {"Shift_JIS", Charset::kShiftJis, "", kTesutoCp932 + "\x0E\x87\x40\xA0", true},
      {"escape, Shift_JIS", Charset::kShiftJis, "", kTesutoJis, false},
      {"unassigned code, unlabelled", Charset::kUnlabelled, "", "ab\x85\x40", false},
      {"lead byte at the end, Shift_JIS", Charset::kShiftJis, "", "ab\x81", false},
      {"the C1 control 0x80, unlabelled", Charset::kUnlabelled, "", "ab\x80", false},
      {"0x80 as a trail byte, unlabelled", Charset::kUnlabelled, "", "ab\x81\x80", true},
      {"escape, UTF-8", Charset::kUtf8, "", "plain text, long enough for \x1B", false},
      {"plus, UTF-7", Charset::kUtf7, "", "1+1", false},
      {"ASCII, UTF-7", Charset::kUtf7, "", "1-1", true},
      {"ASCII, UTF-16", Charset::kUtf16Le, "", "a\0", false},
      {"ASCII, GBK", Charset::kGb18030, "", "plain", true},
      {"ASCII, UTF-8", Charset::kUtf8, "", "plain text, long enough for words", true},
      {"8-bit, UTF-8", Charset::kUtf8, "", "plain text, long enough for \xE3\x83\x86", false},
      {"8-bit, EUC-JP", Charset::kEucJp, "", "\xA5\xC6", false},
      {"8-bit, Windows-1252", Charset::kWindows1252, "", "\x80", false},
      {"8-bit, US-ASCII", Charset::kUsAscii, "", "\xE9", false},
  };
  for (const Case& c : cases) {
    Cp932Converter converter(SystemCodePage(), c.charset);
    std::string out;
    converter.Append(c.before, out);
    // Asked before the bytes are appended, as the answer is about the state that c.before left,
    // and Append may change it.
    EXPECT_EQ(converter.PassesUnchanged(c.bytes), c.passes) << c.name;
    // Only a yes is checked against Append. A no merely sends the text the slow way, so the test
    // does not require the output to differ.
    if (c.passes) {
      out.clear();
      converter.Append(c.bytes, out);
      EXPECT_EQ(out, c.bytes) << c.name;
    }
  }
}

// Every JIS X 0208 position of ISO-2022-JP and EUC-JP goes to its own
// double-byte code of code page 932, in the order of the positions (lead
// bytes 0x81-0x9F, then 0xE0-0xEF, 188 codes each: one code a position),
// or to "?" where that code names nothing; the characters named here tie the
// layout to the code page.
TEST(Cp932Converter, JisPositionsMapToShiftJisCodes) {
  const CodePage& codePage = SystemCodePage();
  unsigned previous = 0;
  int lacking = 0;
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      const std::string jis = {static_cast<char>(row), static_cast<char>(cell)};
      // The same position in EUC-JP is the JIS pair with both high bits set: 25 46 becomes A5 C6.
      const std::string euc = {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
      const std::string code = Convert(Charset::kIso2022Jp, {"\x1B$B" + jis});
      // The two charsets must agree on the positions without a character too, where both give "?".
      EXPECT_EQ(Convert(Charset::kEucJp, {euc}), code) << Hex(jis);
      if (code == "?") {
        ++lacking;
        continue;
      }
      ASSERT_EQ(code.size(), 2u) << Hex(jis);
      const auto lead = static_cast<unsigned char>(code[0]);
      const auto trail = static_cast<unsigned char>(code[1]);
      // The 94 rows, two to a lead byte, fill 47 lead bytes: 31 in 0x81-0x9F and 16 in 0xE0-0xEF.
      // A lead above 0xEF would be no JIS position.
      EXPECT_TRUE(IsLeadByte932(lead) && lead <= 0xEF && IsTrailByte932(trail)) << Hex(jis);
      // ToUnicode answers U+30FB for a code that names nothing. 0x8145 is the one code that really
      // is this character, so it is exempt here and in the count below.
      EXPECT_TRUE(code == "\x81\x45" || codePage.ToUnicode(code) != u"\u30FB") << Hex(jis);
      const unsigned value = lead << 8 | trail;
      // Strictly greater, so no two positions can share a code.
      EXPECT_GT(value, previous) << Hex(jis);
      previous = value;
    }
  }
  int unassigned = 0;
  for (const std::string& code : AllDoubleByteCodes()) {
    if (static_cast<unsigned char>(code[0]) <= 0xEF && code != "\x81\x45" &&
        codePage.ToUnicode(code) == u"\u30FB") {
      ++unassigned;
    }
  }
  // Positions and codes up to lead byte 0xEF are equal in number: 94 * 94 = 47 * 188 = 8836. The
  // codes found are assigned and all different, so equal counts of gaps mean that each assigned
  // code is reached. A converter that gave "?" for a character the code page has would make
  // lacking the larger number.
  EXPECT_EQ(lacking, unassigned);
  struct Position {
    const char* jis;
    std::u16string character;
  };
  // Order and counts would still hold if a gap sat at the wrong position, so these characters pin
  // both ends and the edges of the gaps. 腕 at "OS" is the last kanji of row 47, and 弌 at "P!"
  // opens row 48 after the empty cells.
  const Position positions[] =
      {
          {"!!", u"\u3000"},  // ideographic space, the first position
          {"$\"", u"あ"},    {"%F", u"テ"}, {"-!", u"①"},  {"-b", u"№"},
          {"-j", u"㈱"},     {"0!", u"亜"}, {"OS", u"腕"}, {"P!", u"弌"},
          {"t&", u"熙"},     {"y!", u"纊"}, {"|~", u"＂"},  // the last NEC-selected code
      };
  for (const Position& p : positions) {
    EXPECT_EQ(
        SystemCodePage().ToUnicode(Convert(Charset::kIso2022Jp, {"\x1B$B" + std::string(p.jis)})),
        p.character)
        << p.jis;
  }
}

// The host's UTF-8 reads broken bytes by the rule of the mail charsets: one
// U+FFFD for each maximal ill-formed part, the bytes after it read again.
TEST(Utf16FromUtf8, ReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // How many U+FFFD come out depends on how far the bytes could still begin a valid sequence. E3
  // 83 could, so it is one, and "z" is read on its own. C0 begins no valid sequence and AF cannot
  // stand alone, so they make two. After ED a byte of A0 or more is not allowed, so ED, A0 and 80
  // are replaced one by one.
  const Case cases[] = {
      {"a\xE3\x83\x86z", u"aテz"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE3\x83z", u"\uFFFDz"},                // cut short: one, not two
      {"\xF0\x9F\x98", u"\uFFFD"},              // cut by the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // over-long: each byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xFF\x80"
       "a",
       u"\uFFFD\uFFFDa"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace boxferry
