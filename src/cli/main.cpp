// boxferry-convert: the conversion run of Boxferry from the command line.
#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boxferry_version.h"
#include "cli/console.h"
#include "cli/platform.h"
#include "cli/run_notes.h"
#include "cli/terminal_progress.h"
#include "conversion/conversion.h"
#include "store/file_system.h"
#include "host/current_settings.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "text/codepage.h"
#include "text/decimal.h"

namespace boxferry {
namespace {

// Paths in Windows form, shown as the host writes them (kShownSeparator);
// kSettingsInUsage and kRefusalInUsage fill in what differs per platform.
constexpr std::u16string_view kUsage[] = {
    u"usage: boxferry-convert [--becky DIR] [--infocarry DIR] [--title DIGITS] [--detail DIGITS]\n"
    u"                        [--decode DIGIT] [--settings FILE] [--quiet]\n"
    u"  --becky DIR        the Becky! home folder (holds User0\\InBox.mbx ...)\n"
    u"  --infocarry DIR    the infoCarry Manager home folder (gets Becky1\\ ...)\n"
    u"  --title DIGITS     title options: date, time, half-width, no spaces\n"
    u"  --detail DIGITS    body options: half-width, no leading spaces\n"
    u"                     (a digit 0 turns its option off; any other or none: on;\n"
    u"                     the flag replaces the digits stored in Boxferry.ini)\n"
    u"  --decode DIGIT     1: read the mail as MIME (encoded subjects, charsets,\n"
    u"                     base64, quoted-printable, multipart: the text parts, a\n"
    u"                     line per attachment); 0: copy the bodies as stored\n"
    u"  --settings FILE    the Boxferry.ini to read instead of the one beside this\n"
    u"                     program\n"
    u"  --quiet            no progress line (shown only when standard error is a\n"
    u"                     terminal)\n"
    u"  --version          the version of this program\n"
    u"  --help             this text\n"
    u"What no flag names comes from the settings as Boxferry starts with them:\n"
    u"Boxferry.ini (",
    u"),\n"
    u"and for the folders the registry values of Becky! and infoCarry Manager\n"
    u"(on Linux: the Wine prefix's user.reg).\n"
    u"Each slot that has a mailbox (User0\\InBox.mbx ... User9\\InBox.mbx) is\n"
    u"written into Becky1\\ ... Becky10\\: first the .txt files directly inside\n"
    u"that folder are deleted, whatever made them, then a memo is written per\n"
    u"message. A slot folder that is itself a link is followed, as the user made it.\n"
    u"Exit status: 0 when every slot that had a mailbox was converted in full;\n"
    u"1 when another run was converting into the infoCarry Manager home folder\n"
    u"(nothing is changed), a memo could not be created or written in full, an\n"
    u"old memo could not be deleted, a slot folder could not be listed, a\n"
    u"mailbox could not be opened or read to its end, no slot had a mailbox, a\n"
    u"folder does not exist, standard output could not be written, or the run\n"
    u"lock ~boxferry.lock there is no regular file (nothing is changed);\n"
    u"2 for a usage error, a --settings FILE that is not there",
    u"."};

std::u16string Usage() {
  std::u16string usage = std::u16string(kUsage[0]) + std::u16string(kSettingsInUsage) +
                         std::u16string(kUsage[1]) + std::u16string(kRefusalInUsage) +
                         std::u16string(kUsage[2]);
  for (char16_t& c : usage) {
    if (c == u'\\') c = kShownSeparator;
  }
  return usage;
}

// The folders are path prefixes, so each gets its final separator.
std::u16string AsFolder(std::u16string folder) {
  if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder;
}

struct Options {
  bool help = false;
  bool version = false;
  bool quiet = false;
  std::optional<std::u16string> becky;
  std::optional<std::u16string> infoCarry;
  std::optional<std::u16string> title;
  std::optional<std::u16string> detail;
  std::optional<std::u16string> decode;
  std::optional<std::u16string> settings;
};

// nullopt after printing the one-line error.
std::optional<Options> ParseOptions(const std::vector<std::u16string>& arguments) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::u16string flag = arguments[i];
    std::optional<std::u16string> value;
    if (const size_t equals = flag.find(u'='); flag.starts_with(u"--") && equals != flag.npos) {
      value = flag.substr(equals + 1);
      flag.resize(equals);
    }
    if (flag == u"--help" || flag == u"-h") {
      options.help = true;
      continue;
    }
    if (flag == u"--version") {
      options.version = true;
      continue;
    }
    if (flag == u"--quiet") {
      options.quiet = true;
      continue;
    }
    std::optional<std::u16string>* target = nullptr;
    if (flag == u"--becky") target = &options.becky;
    if (flag == u"--infocarry") target = &options.infoCarry;
    if (flag == u"--title") target = &options.title;
    if (flag == u"--detail") target = &options.detail;
    if (flag == u"--decode") target = &options.decode;
    if (flag == u"--settings") target = &options.settings;
    if (target == nullptr) {
      PrintError(u"boxferry-convert: unknown argument \"" + arguments[i] + u"\" (try --help)");
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == arguments.size()) {
        PrintError(u"boxferry-convert: " + flag + u" needs a value (try --help)");
        return std::nullopt;
      }
      value = arguments[++i];
    }
    if ((target == &options.becky || target == &options.infoCarry) && value->empty()) {
      PrintError(u"boxferry-convert: " + flag + u" needs a folder (try --help)");
      return std::nullopt;
    }
    if (target == &options.settings && value->empty()) {
      PrintError(u"boxferry-convert: --settings needs a file (try --help)");
      return std::nullopt;
    }
    if (target == &options.decode && *value != u"0" && *value != u"1") {
      PrintError(u"boxferry-convert: --decode takes 0 or 1 (try --help)");
      return std::nullopt;
    }
    *target = *value;
  }
  return options;
}

// The facts of one slot, as the completion message adds them up.
std::u16string SlotLine(int16_t slot, const SlotReport& report) {
  std::u16string line = u"slot " + Decimal(slot) + u": " + ShownPath(SlotMailboxName(slot)) +
                        u" -> " + ShownPath(SlotMemoFolderName(slot)) + u": " +
                        Count(report.memosWritten, u"memo", u"memos");
  if (report.memosFailed > 0) line += u", " + Decimal(report.memosFailed) + u" failed";
  if (report.oldMemosKept > 0) {
    line += u", " + Count(report.oldMemosKept, u"old memo", u"old memos") + u" not deleted";
  }
  if (report.oldMemosUncounted) line += u", old memos not counted: the folder could not be listed";
  if (report.mailboxIncomplete) line += u", mailbox not read to its end";
  if (report.mailboxUnreadable) line += u", mailbox could not be opened (folder left as it is)";
  if (report.sameFolderAs != 0) {
    line += u", the folder is slot " + Decimal(report.sameFolderAs) + u"'s (left as it is)";
  }
  return line;
}

std::u16string Describe(std::u16string_view what, const std::u16string& folder,
                        FolderSource source) {
  return std::u16string(what) + u" \"" + ShownPath(folder) + u"\" (" +
         std::u16string(FolderSourceName(source)) + u")";
}

int Run(const std::optional<std::vector<std::u16string>>& arguments) {
  if (!arguments) return 2;
  const std::optional<Options> options = ParseOptions(*arguments);
  if (!options) return 2;
  if (options->help || options->version) {
    const bool written = PrintLine(
        options->help ? Usage() : std::u16string(u"boxferry-convert " BOXFERRY_VERSION_TEXT_U));
    return written ? 0 : 1;
  }

  // The settings as Boxferry starts with them; then the flags override what
  // they name.
  std::u16string settingsFile;
  if (options->settings) {
    const std::optional<std::u16string> given = GivenSettingsFile(*options->settings);
    if (!given) {
      PrintError(u"boxferry-convert: the settings file \"" + *options->settings +
                 u"\" (--settings) does not exist");
      return 2;
    }
    settingsFile = *given;
  } else if (const std::optional<std::u16string> elsewhere = SettingsFileElsewhere()) {
    settingsFile = *elsewhere;
  }
  const auto registry = MakeSystemRegistry(SystemCodePage());
  const auto profile = settingsFile.empty() ? MakeSettingsFile(SystemCodePage())
                                            : MakeProfileFile(SystemCodePage(), settingsFile);
  if (settingsFile.empty()) settingsFile = SettingsFilePath();
  CurrentSettings settings;
  std::array<FolderSource, 2> sources = StartSettings(settings, *registry, *profile);
  const std::optional<std::u16string>* flags[2] = {&options->becky, &options->infoCarry};
  for (size_t i = 0; i < 2; ++i) {
    if (!*flags[i]) continue;
    settings.appPath[i] = AsFolder(**flags[i]);
    sources[i] = FolderSource::kFlag;
  }
  if (options->title) ApplyTitleDigits(settings.options, *options->title);
  if (options->detail) ApplyDetailDigits(settings.options, *options->detail);
  if (options->decode) ApplyDecodeDigit(settings.options, *options->decode);

  const std::u16string becky = Describe(u"Becky! home folder", settings.appPath[0], sources[0]);
  const std::u16string infoCarry =
      Describe(u"infoCarry Manager home folder", settings.appPath[1], sources[1]);
  bool written = PrintLine(becky + u", " + infoCarry);

  if (sources[1] == FolderSource::kDefault) {
    if (const std::u16string refusal = DefaultInfoCarryRefusal(settingsFile); !refusal.empty()) {
      PrintError(refusal);
      return 2;
    }
  }
  // Before anything is deleted: a folder that is not there would only make
  // every slot fail.
  const std::u16string* described[2] = {&becky, &infoCarry};
  constexpr std::u16string_view kFolderFlags[2] = {u"--becky", u"--infocarry"};
  for (size_t i = 0; i < 2; ++i) {
    const std::u16string folder = FolderOfPrefix(settings.appPath[i]);
    if (FolderExists(folder)) continue;
    PrintError(MissingFolderNote(*described[i], ShownPath(SystemFileSystem().FullPath(folder)),
                                 kFolderFlags[i]));
    return 1;
  }

  // One run at a time into a folder, whichever program runs it.
  const std::u16string home = FolderOfPrefix(settings.appPath[1]);
  const RunLockResult lock = SystemFileSystem().LockRuns(home);
  if (lock.state == RunLockResult::State::kBusy) {
    PrintError(u"boxferry-convert: another run is converting into the " + infoCarry +
               u"; nothing was changed");
    return 1;
  }
  if (lock.state == RunLockResult::State::kNotAFile) {
    PrintError(LockNotAFileNote(
        infoCarry, ShownPath(SystemFileSystem().FullPath(home + std::u16string(kRunLockName)))));
    return 1;
  }
  if (lock.state == RunLockResult::State::kUnchecked) {
    PrintError(UncheckedRunNote(infoCarry, lock.failure));
  }
  EndCleanlyOnInterrupt();
  // On a terminal the slot in progress shows how it goes; its line gives way
  // to the slot's line on standard output when that is the same terminal.
  std::optional<TerminalProgress> progress;
  if (!options->quiet && ErrorIsTerminal()) progress.emplace(!OutputIsTerminal(), PutError);
  const ConversionContext context{settings, SystemCodePage(), SystemFileSystem(),
                                  progress ? &*progress : nullptr, lock.failure};
  // The completion message as the run makes it, but with the paths it names
  // written the way this host writes them.
  std::array<SlotReport, 10> done{};
  const auto showCompletion = [&](std::u16string_view, std::u16string_view) {
    MissingInputs missing = FindMissingInputs(context, done);
    for (std::u16string* path : {&missing.firstMailbox, &missing.infoCarryFolder}) {
      if (!path->empty()) *path = ShownPath(*path);
    }
    written &= PrintLine(CompletionMessage(done, missing, ShownBy::kCommandLine));
  };
  const std::array<SlotReport, 10> reports =
      RunConversion(context, showCompletion, [&](int16_t slot, const SlotReport& report) {
        done[static_cast<size_t>(slot - 1)] = report;
        if (progress) progress->EndSlot();
        if (report.mailboxFound || report.mailboxUnreadable) {
          written &= PrintLine(SlotLine(slot, report));
        }
      });

  bool failed = false;
  bool anyMailbox = false;
  for (const SlotReport& report : reports) {
    failed |= report.Failed();
    anyMailbox |= report.mailboxFound || report.mailboxUnreadable;
  }
  if (!anyMailbox) {
    PrintError(NoMailboxNote(
        becky, ShownPath(SystemFileSystem().FullPath(settings.appPath[0] + SlotMailboxName(1)))));
    failed = true;
  }
  if (const int64_t encoded = EncodedAsStored(reports); encoded > 0) {
    PrintError(EncodedMailNote(encoded));
  }
  if (!written) {
    PrintError(u"boxferry-convert: standard output could not be written");
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace boxferry

int main(int argc, char** argv) {
  try {
    return boxferry::Run(boxferry::CommandLineArguments(argc, argv));
  } catch (...) {
    boxferry::PrintError(u"boxferry-convert: out of memory");
    return 1;
  }
}
