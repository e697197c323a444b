/*
 * Supplies the program's texts in English or Japanese. One table holds a row per message with both
 * wordings, and it is copied at compile time into an array indexed by the message id, so a lookup
 * is a single index with no search. Two static assertions stop the build when a row is lacking,
 * surplus or out of place. At run time operator() picks the wording for language_ and has the
 * numbered places filled in; Count and Error both go through it. A new message therefore needs its
 * id and its row at the same position, with the same places in both languages.
 */
#include "cli/messages.h"

#include <array>

#include "text/decimal.h"
#include "text/filled_text.h"

namespace boxferry {
namespace {

// One message in both languages. The views point at string literals, which last as long as the
// program, so copying a Row copies no text and the whole table can be a compile-time constant.
// Text built at run time must not be put here, as nothing in a Row would keep it alive.
struct Row {
  // Not used by a lookup, which relies on position alone. It is there so that InOrder can prove
  // that the position is right.
  Text id;
  // Places are numbered from {1} in the order of the caller's fills. A wording that begins with a
  // comma, such as kSlotFailed, is a fragment that SlotLine appends as it is: "3 memos" and ", 1
  // failed" give "3 memos, 1 failed". Its comma and space must stay.
  std::u16string_view english;
  // Must use the same numbers for the same facts as the English, though they may come in another
  // order. kProgressDeleting names {2}, the total, before {1}, the number deleted, and both
  // languages still work from one list of fills.
  std::u16string_view japanese;
};

// Paths in Windows form; the help shows them with the host's separator.
// clang-format off
constexpr Row kRows[] = {
  {Text::kUsage,
   u"usage: boxferry-convert [--becky DIR] [--infocarry DIR] [--title DIGITS] [--detail DIGITS]\n"
   u"                        [--decode DIGIT] [--settings FILE] [--quiet]\n"
   u"  --becky DIR        the Becky! home folder (holds User0\\InBox.mbx ...);\n"
   u"                     default: the settings' folder\n"
   u"  --infocarry DIR    the infoCarry Manager home folder (gets Becky1\\ ...);\n"
   u"                     default: the settings' folder\n"
   u"  --title DIGITS     title options: date, time, half-width, no spaces;\n"
   u"                     default: TITLE of Boxferry.ini, else 1111 (all on)\n"
   u"  --detail DIGITS    body options: half-width, no leading spaces;\n"
   u"                     default: DETAIL of Boxferry.ini, else 11 (both on)\n"
   u"                     (a digit 0 turns its option off; any other or none: on;\n"
   u"                     the flag replaces the digits stored in Boxferry.ini)\n"
   u"  --decode DIGIT     1: read the mail as MIME (encoded subjects, charsets,\n"
   u"                     base64, quoted-printable, multipart: the text parts, a\n"
   u"                     line per attachment); 0: copy the bodies as stored;\n"
   u"                     default: DECODE of Boxferry.ini, else 0\n"
   u"  --settings FILE    the Boxferry.ini to read instead of the one beside this\n"
   u"                     program; default: see below\n"
   u"  --quiet            no progress line (shown only when standard error is a\n"
   u"                     terminal); default: the progress line is shown\n"
   u"  --version          the version of this program\n"
   u"  --help             this text\n"
   u"What no flag names comes from the settings as Boxferry starts with them:\n"
   u"Boxferry.ini ({1}),\n"
   u"and for the folders the registry values of Becky! and infoCarry Manager\n"
   u"(on Linux: the Wine prefix's user.reg; \"boxferry --set-folders\" of the\n"
   u"package boxferry sets them).\n"
   u"Each slot that has a mailbox (User0\\InBox.mbx ... User9\\InBox.mbx) is\n"
   u"written into Becky1\\ ... Becky10\\: first the .txt files directly inside\n"
   u"that folder are deleted, whatever made them, then a memo is written per\n"
   u"message. A slot folder that is itself a link is followed, as the user made it.\n"
   u"Messages are in Japanese when LC_ALL, LC_MESSAGES or LANG (the first one\n"
   u"set) starts with \"ja\", else in English.\n"
   u"Exit status: 0 when every slot that had a mailbox was converted in full;\n"
   u"1 when another run was converting into the infoCarry Manager home folder\n"
   u"(nothing is changed), a memo could not be created or written in full, an\n"
   u"old memo could not be deleted, a slot folder could not be listed, a\n"
   u"mailbox could not be opened or read to its end, no slot had a mailbox, a\n"
   u"folder does not exist, standard output could not be written, or the run\n"
   u"lock ~boxferry.lock there is no regular file (nothing is changed);\n"
   u"2 for a usage error, a --settings FILE that is not there{2}.",
   u"使い方: boxferry-convert [--becky DIR] [--infocarry DIR] [--title DIGITS] [--detail DIGITS]\n"
   u"                         [--decode DIGIT] [--settings FILE] [--quiet]\n"
   u"  --becky DIR        Becky! のフォルダ (User0\\InBox.mbx … のあるフォルダ)\n"
   u"                     既定値: 設定のフォルダ\n"
   u"  --infocarry DIR    infoCarry Manager のフォルダ (Becky1\\ … を作るフォルダ)\n"
   u"                     既定値: 設定のフォルダ\n"
   u"  --title DIGITS     メモの名前の設定: 日付、時刻、半角にする、空白を取り除く\n"
   u"                     既定値: Boxferry.ini の TITLE、なければ 1111 (すべてオン)\n"
   u"  --detail DIGITS    本文の設定: 半角にする、行頭の空白を取り除く\n"
   u"                     既定値: Boxferry.ini の DETAIL、なければ 11 (どちらもオン)\n"
   u"                     (数字 0 でその設定がオフ、ほかの文字や文字なしでオン。\n"
   u"                     Boxferry.ini に保存された数字の代わりに使います)\n"
   u"  --decode DIGIT     1: メールを MIME として読む (符号化された件名、文字コード、\n"
   u"                     base64、quoted-printable、マルチパートは本文と添付ごとの\n"
   u"                     1 行)。0: 本文を保存されたとおりに写す\n"
   u"                     既定値: Boxferry.ini の DECODE、なければ 0\n"
   u"  --settings FILE    このプログラムと同じフォルダの Boxferry.ini の代わりに\n"
   u"                     読む設定ファイル。既定値: 下を参照\n"
   u"  --quiet            進み具合の行を表示しない (標準エラー出力が端末のときだけ\n"
   u"                     表示します)。既定値: 表示する\n"
   u"  --version          このプログラムのバージョン\n"
   u"  --help             この説明\n"
   u"引数で指定しないものは、Boxferry が起動するときと同じ設定から取ります:\n"
   u"Boxferry.ini ({1})、\n"
   u"フォルダは Becky! と infoCarry Manager のレジストリの値 (Linux では Wine\n"
   u"プレフィックスの user.reg。パッケージ boxferry の \"boxferry --set-folders\"\n"
   u"で設定できます)。\n"
   u"メールボックスのあるスロット (User0\\InBox.mbx … User9\\InBox.mbx) ごとに\n"
   u"Becky1\\ … Becky10\\ へ書き出します。まずそのフォルダのすぐ下の .txt ファイルを、\n"
   u"作ったプログラムにかかわらず削除し、メール 1 通ごとにメモを書きます。\n"
   u"スロットのフォルダそのものがリンクなら、たどります。\n"
   u"メッセージは、LC_ALL、LC_MESSAGES、LANG のうち最初に設定されているものが\n"
   u"\"ja\" で始まるときは日本語、それ以外は英語です。\n"
   u"終了ステータス: 0 はメールボックスのあったスロットをすべて変換できたとき。\n"
   u"1 はほかの変換処理が同じ infoCarry Manager のフォルダへ変換中だったとき (何も\n"
   u"変えません)、メモを作れなかったか最後まで書けなかったとき、古いメモを削除\n"
   u"できなかったとき、スロットのフォルダの一覧を読めなかったとき、メールボックスを\n"
   u"開けなかったか最後まで読めなかったとき、メールボックスのあるスロットがなかった\n"
   u"とき、フォルダがないとき、標準出力に書けなかったとき、そこのロックファイル\n"
   u"~boxferry.lock が通常のファイルでないとき (何も変えません)。\n"
   u"2 は使い方の誤り、--settings のファイルがないとき{2}。"},
  {Text::kSettingsWherePosix,
   u"FILE of --settings; else the one beside this program when it\n"
   u"is there, else ${XDG_DATA_HOME:-~/.local/share}/boxferry/Boxferry.ini,\n"
   u"which Boxferry.exe writes when the launcher boxferry starts it",
   u"--settings の FILE。なければこのプログラムと同じフォルダのもの、それも\n"
   u"なければ ${XDG_DATA_HOME:-~/.local/share}/boxferry/Boxferry.ini\n"
   u"(ランチャー boxferry で起動した Boxferry.exe が書くもの)"},
  {Text::kSettingsWhereWindows,
   u"FILE of --settings, else the one beside this program",
   u"--settings の FILE。なければこのプログラムと同じフォルダのもの"},
  {Text::kRefusalPosix,
   u",\nor an infoCarry Manager home folder that is not set",
   u"、\ninfoCarry Manager のフォルダが設定されていないとき"},
  {Text::kRefusalWindows, u"", u""},
  {Text::kUnknownArgument,
   u"unknown argument \"{1}\" (try --help)",
   u"不明な引数です: \"{1}\" (--help で使い方を表示します)"},
  {Text::kNeedsValue,
   u"{1} needs a value (try --help)",
   u"{1} には値が必要です (--help で使い方を表示します)"},
  {Text::kNeedsFolder,
   u"{1} needs a folder (try --help)",
   u"{1} にはフォルダが必要です (--help で使い方を表示します)"},
  {Text::kNeedsFile,
   u"--settings needs a file (try --help)",
   u"--settings にはファイルが必要です (--help で使い方を表示します)"},
  {Text::kDecodeDigit,
   u"--decode takes 0 or 1 (try --help)",
   u"--decode に指定できるのは 0 か 1 です (--help で使い方を表示します)"},
  {Text::kNotUtf8,
   u"argument {1} \"{2}\" is not valid UTF-8; name folders in UTF-8",
   u"引数 {1} \"{2}\" は正しい UTF-8 ではありません。フォルダは UTF-8 で指定してください"},
  {Text::kSettingsMissing,
   u"the settings file \"{1}\" (--settings) does not exist",
   u"設定ファイル \"{1}\" (--settings) がありません"},
  {Text::kNoInfoCarryFolder,
   u"no infoCarry Manager home folder is set, and the default \"\\\" would be the root of the "
   u"file system.\n"
   u"Set it in one of three ways:\n"
   u"  --infocarry DIR\n"
   u"  APPATH1=DIR in the [PATH] section of {1}\n"
   u"  the registry value HomePath under HKCU\\Software\\Sony Corporation\\infoCarry\\"
   u"infoCarry Manager in {2}",
   u"infoCarry Manager のフォルダが設定されていません。既定値の \"\\\" はファイルシステムの"
   u"ルートになってしまいます。\n"
   u"次のどれかで設定してください:\n"
   u"  --infocarry DIR\n"
   u"  {1} の [PATH] セクションの APPATH1=DIR\n"
   u"  {2} の HKCU\\Software\\Sony Corporation\\infoCarry\\infoCarry Manager の"
   u"レジストリの値 HomePath"},
  {Text::kBeckyFolder, u"Becky! home folder", u"Becky! のフォルダ"},
  {Text::kInfoCarryFolder, u"infoCarry Manager home folder", u"infoCarry Manager のフォルダ"},
  {Text::kDescribed, u"{1} \"{2}\" ({3})", u"{1} \"{2}\" ({3})"},
  {Text::kTwoFolders, u"{1}, {2}", u"{1}、{2}"},
  {Text::kFromRegistry, u"registry", u"レジストリ"},
  {Text::kFromSettingsFile, u"Boxferry.ini", u"Boxferry.ini"},
  {Text::kFromFlag, u"flag", u"引数"},
  {Text::kFromDefault, u"default", u"既定値"},
  {Text::kTheWinePrefix, u"the Wine prefix", u"Wine プレフィックス"},
  {Text::kMissingFolder,
   u"{1} does not exist: {2} ({3}); give the folder with {4} DIR",
   u"{1} がありません: {2} ({3})。{4} DIR でフォルダを指定してください"},
  {Text::kNoMailbox,
   u"no slot has a mailbox in the {1}; the first tried: {2}; give the folder with --becky DIR",
   u"{1} にはメールボックスのあるスロットがありません。最初に探したファイル: {2}。"
   u"--becky DIR でフォルダを指定してください"},
  {Text::kLocked,
   u"another run is converting into the {1}; nothing was changed",
   u"別の変換処理が {1} へ変換中のため、何も変えませんでした"},
  {Text::kLockNotAFile,
   u"{1} is not a regular file (a folder, a link or a device), so runs into the {2} cannot "
   u"exclude one another; nothing was changed. Remove it and run again",
   u"{1} が通常のファイルではない (フォルダ、リンク、デバイス) ため、{2} への変換処理が"
   u"重ならないようにできません。何も変えませんでした。削除してからもう一度実行してください"},
  {Text::kUncheckedRun,
   u"cannot tell whether another run converts into the {1}: {2}; converting all the same",
   u"{1} へほかの変換処理が変換中かどうか分かりません: {2}。このまま変換します"},
  {Text::kLockNotWritable,
   u"~boxferry.lock there cannot be created or written",
   u"そこに ~boxferry.lock を作れないか書き込めません"},
  {Text::kLockUnsupported,
   u"the file system there takes no locks",
   u"そこのファイルシステムはロックできません"},
  {Text::kLockFailed,
   u"~boxferry.lock there cannot be locked",
   u"そこの ~boxferry.lock をロックできません"},
  {Text::kSlotLine, u"slot {1}: {2} -> {3}: {4}", u"スロット {1}: {2} -> {3}: {4}"},
  {Text::kMemoOne, u"{1} memo", u"メモ {1} 件"},
  {Text::kMemosMany, u"{1} memos", u"メモ {1} 件"},
  {Text::kSlotFailed, u", {1} failed", u"、作成できなかったメモ {1} 件"},
  {Text::kOldMemoOne, u", {1} old memo not deleted", u"、削除できなかった古いメモ {1} 件"},
  {Text::kOldMemosMany, u", {1} old memos not deleted", u"、削除できなかった古いメモ {1} 件"},
  {Text::kSlotUncounted,
   u", old memos not counted: the folder could not be listed",
   u"、フォルダの一覧を読めず古いメモを数えられませんでした"},
  {Text::kSlotIncomplete, u", mailbox not read to its end", u"、メールボックスを最後まで読めませんでした"},
  {Text::kSlotUnreadable,
   u", mailbox could not be opened (folder left as it is)",
   u"、メールボックスを開けませんでした (フォルダはそのままです)"},
  {Text::kSlotUnreadableWhy,
   u", mailbox could not be opened: {1} (folder left as it is)",
   u"、メールボックスを開けませんでした: {1} (フォルダはそのままです)"},
  {Text::kSlotSameFolder,
   u", the folder is slot {1}'s (left as it is)",
   u"、スロット {1} と同じフォルダです (そのままです)"},
  {Text::kProgressSlot, u"slot {1}: {2}", u"スロット {1}: {2}"},
  {Text::kProgressDeleting,
   u"deleting old memos, {1} of {2} deleted",
   u"古いメモを削除中、{2} 件のうち {1} 件を削除"},
  {Text::kProgressReading,
   u"{1}, {2} MB read, {3} MB/s",
   u"{1}、{2} MB 読み込み、{3} MB/s"},
  {Text::kEncodedMailOne,
   u"{1} message was copied still MIME-encoded (encoded subjects, base64, quoted-printable, "
   u"multipart, charsets such as ISO-2022-JP); --decode 1 decodes subjects and bodies",
   u"MIME で符号化されたままのメール {1} 通を、そのまま写しました (符号化された件名、base64、"
   u"quoted-printable、マルチパート、ISO-2022-JP などの文字コード)。--decode 1 で件名と本文を"
   u"デコードします"},
  {Text::kEncodedMailMany,
   u"{1} messages were copied still MIME-encoded (encoded subjects, base64, quoted-printable, "
   u"multipart, charsets such as ISO-2022-JP); --decode 1 decodes subjects and bodies",
   u"MIME で符号化されたままのメール {1} 通を、そのまま写しました (符号化された件名、base64、"
   u"quoted-printable、マルチパート、ISO-2022-JP などの文字コード)。--decode 1 で件名と本文を"
   u"デコードします"},
  {Text::kOutputFailed, u"standard output could not be written", u"標準出力に書き込めませんでした"},
  {Text::kOutputFailedWhy,
   u"standard output could not be written: {1}",
   u"標準出力に書き込めませんでした: {1}"},
  {Text::kOutOfMemory, u"out of memory", u"メモリが足りません"},
};
// clang-format on

// The rows in the order of their ids, checked when compiled.
constexpr std::array<Row, static_cast<size_t>(Text::kCount)> Ordered() {
  // The braces give each element a value from the start, as an array built in a constant
  // expression may not be read or copied while parts of it are uninitialized.
  std::array<Row, static_cast<size_t>(Text::kCount)> rows{};
  // Guards the loop below: with more rows than ids it would write past the end of the array, and
  // with fewer it would leave empty rows at the tail. The count alone does not show that the right
  // rows are there; InOrder does that.
  static_assert(std::size(kRows) == static_cast<size_t>(Text::kCount), "a message lacks its row");
  // Copies by position and does not sort, so a misplaced row stays misplaced here and is caught by
  // InOrder.
  for (size_t i = 0; i < std::size(kRows); ++i) rows[i] = kRows[i];
  return rows;
}
// Being constexpr, it can be read by the static assertion below. The lookup in operator() reads
// this same array, so what was checked is what is used.
constexpr auto kOrdered = Ordered();
// True when the row at each index has the id of that value. As the number of rows equals kCount,
// this also rules out a duplicate or a forgotten id: either one would put some row at an index
// that is not its own.
constexpr bool InOrder() {
  for (size_t i = 0; i < kOrdered.size(); ++i) {
    // For example, kSettingsWherePosix and kSettingsWhereWindows stand at indexes 1 and 2; if only
    // their rows were swapped, index 1 would hold id 2 and the check would fail there.
    if (static_cast<size_t>(kOrdered[i].id) != i) return false;
  }
  return true;
}
// Without this, a row added at the wrong place would compile and the program would show other
// messages than the ones asked for.
static_assert(InOrder(), "the rows stand in the order of their ids");

}  // namespace

// The id must be one of a real message: kCount is only the number of them and would index one past
// the end. The fills are views and are read during this call only, so a caller may pass
// temporaries, as SlotLine does with Decimal and ShownPath. Their order must match the numbers in
// the row, since nothing here checks it.
std::u16string Messages::operator()(Text id,
                                    std::initializer_list<std::u16string_view> fills) const {
  // Takes a reference, so no Row is copied; kOrdered lasts for the whole run.
  const Row& row = kOrdered[static_cast<size_t>(id)];
  // Any language but Japanese gets the English wording, so English is the fallback if another
  // language value is ever added.
  return FilledText(language_ == Language::kJapanese ? row.japanese : row.english, fills);
}

// Both ids must name rows whose {1} is the number. Only exactly 1 takes the first: 1 gives "1
// memo", while 0 and 2 give "0 memos" and "2 memos". Japanese has no such plural, so its two rows
// carry the same wording and this method need not ask for the language.
std::u16string Messages::Count(int64_t count, Text one, Text many) const {
  // The temporary made by Decimal lives until the end of this statement, by which time operator()
  // has returned a string of its own.
  return (*this)(count == 1 ? one : many, {Decimal(count)});
}

// For a whole line on standard error, not for a fragment to be joined to others. With kNeedsValue
// and "--becky" it gives "boxferry-convert: --becky needs a value (try --help)". No line end is
// added, because PrintError writes one.
std::u16string Messages::Error(Text id, std::initializer_list<std::u16string_view> fills) const {
  // The program name stands outside the rows, so it is the same in both languages and no row
  // should repeat it at its start.
  return u"boxferry-convert: " + (*this)(id, fills);
}

}  // namespace boxferry
