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
#include "cli/messages.h"
#include "cli/platform.h"
#include "cli/run_notes.h"
#include "cli/terminal_progress.h"
#include "conversion/conversion.h"
#include "store/file_system.h"
#include "host/current_settings.h"
#include "host/system_error.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "text/codepage.h"
#include "text/decimal.h"

namespace boxferry {
namespace {

// The help, with paths in Windows form shown as the host writes them
// (kShownSeparator); kSettingsInUsage and kRefusalInUsage fill in what
// differs per platform.
std::u16string Usage(const Messages& say) {
  std::u16string usage = say(Text::kUsage, {say(kSettingsInUsage), say(kRefusalInUsage)});
  for (char16_t& c : usage) {
    if (c == u'\\') c = kShownSeparator;
  }
  return usage;
}

// The folders are path prefixes, so each gets its final separator.
std::u16string AsFolder(std::u16string folder) {
  // The folder must not be empty, since back() needs a last character; ParseOptions refuses empty
  // values for both folder flags. Either separator counts as final: "C:\Mail" gains a backslash,
  // "/mail/" stays as it is.
  if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder;
}

// What the arguments asked for. An unset optional means the flag was not given, which differs from
// an empty value: "--title=" stores an empty string, and Run still applies it over the stored
// digits.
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
std::optional<Options> ParseOptions(const std::vector<std::u16string>& arguments,
                                    const Messages& say) {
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
      PrintError(say.Error(Text::kUnknownArgument, {arguments[i]}));
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == arguments.size()) {
        PrintError(say.Error(Text::kNeedsValue, {flag}));
        return std::nullopt;
      }
      value = arguments[++i];
    }
    if ((target == &options.becky || target == &options.infoCarry) && value->empty()) {
      PrintError(say.Error(Text::kNeedsFolder, {flag}));
      return std::nullopt;
    }
    if (target == &options.settings && value->empty()) {
      PrintError(say.Error(Text::kNeedsFile));
      return std::nullopt;
    }
    if (target == &options.decode && *value != u"0" && *value != u"1") {
      PrintError(say.Error(Text::kDecodeDigit));
      return std::nullopt;
    }
    *target = *value;
  }
  return options;
}

// The facts of one slot, as the completion message adds them up.
std::u16string SlotLine(const Messages& say, int16_t slot, const SlotReport& report) {
  std::u16string facts = say.Count(report.memosWritten, Text::kMemoOne, Text::kMemosMany);
  if (report.memosFailed > 0) facts += say(Text::kSlotFailed, {Decimal(report.memosFailed)});
  if (report.oldMemosKept > 0) {
    facts += say.Count(report.oldMemosKept, Text::kOldMemoOne, Text::kOldMemosMany);
  }
  if (report.oldMemosUncounted) facts += say(Text::kSlotUncounted);
  if (report.mailboxIncomplete) facts += say(Text::kSlotIncomplete);
  if (report.mailboxUnreadable) {
    const std::u16string reason = SystemErrorText(report.mailboxError, say.language());
    facts += reason.empty() ? say(Text::kSlotUnreadable) : say(Text::kSlotUnreadableWhy, {reason});
  }
  if (report.sameFolderAs != 0) facts += say(Text::kSlotSameFolder, {Decimal(report.sameFolderAs)});
  return say(Text::kSlotLine, {Decimal(slot), ShownPath(SlotMailboxName(slot)),
                               ShownPath(SlotMemoFolderName(slot)), facts});
}

Text SourceText(FolderSource source) {
  switch (source) {
    case FolderSource::kRegistry:
      return Text::kFromRegistry;
    case FolderSource::kFile:
      return Text::kFromSettingsFile;
    case FolderSource::kFlag:
      return Text::kFromFlag;
    case FolderSource::kDefault:
      break;
  }
  return Text::kFromDefault;
}

// The settings of a run: those Boxferry starts with, then the flags over
// what they name.
struct RunSettings {
  CurrentSettings settings;
  std::array<FolderSource, 2> sources{};
  // The settings file read, or the one the program would read (to name it).
  std::u16string settingsFile;
  // Both folders as the run names them: which, as given, and whence.
  std::array<std::u16string, 2> described;
};

// nullopt after saying why (a --settings file that is not there).
std::optional<RunSettings> LoadRunSettings(const Options& options, const Messages& say) {
  RunSettings run;
  if (options.settings) {
    const std::optional<std::u16string> given = GivenSettingsFile(*options.settings);
    if (!given) {
      PrintError(say.Error(Text::kSettingsMissing, {*options.settings}));
      return std::nullopt;
    }
    run.settingsFile = *given;
  } else if (const std::optional<std::u16string> elsewhere = SettingsFileElsewhere()) {
    run.settingsFile = *elsewhere;
  }
  const auto registry = MakeSystemRegistry(SystemCodePage());
  const auto profile = run.settingsFile.empty()
                           ? MakeSettingsFile(SystemCodePage())
                           : MakeProfileFile(SystemCodePage(), run.settingsFile);
  if (run.settingsFile.empty()) run.settingsFile = SettingsFilePath();
  run.sources = StartSettings(run.settings, *registry, *profile);
  const std::optional<std::u16string>* flags[2] = {&options.becky, &options.infoCarry};
  constexpr Text kWhich[2] = {Text::kBeckyFolder, Text::kInfoCarryFolder};
  for (size_t i = 0; i < 2; ++i) {
    if (*flags[i]) {
      run.settings.appPath[i] = AsFolder(**flags[i]);
      run.sources[i] = FolderSource::kFlag;
    }
    run.described[i] = say(Text::kDescribed, {say(kWhich[i]), ShownPath(run.settings.appPath[i]),
                                              say(SourceText(run.sources[i]))});
  }
  if (options.title) ApplyTitleDigits(run.settings.options, *options.title);
  if (options.detail) ApplyDetailDigits(run.settings.options, *options.detail);
  if (options.decode) ApplyDecodeDigit(run.settings.options, *options.decode);
  return run;
}

// Before anything is deleted: the exit status of a run that must not start
// (no infoCarry Manager home folder here, a folder that is not there, which
// would only make every slot fail), after saying why; nullopt to go on.
std::optional<int> RefusedRun(const RunSettings& run, const Messages& say) {
  if (run.sources[1] == FolderSource::kDefault) {
    if (const std::u16string refusal = DefaultInfoCarryRefusal(run.settingsFile, say);
        !refusal.empty()) {
      PrintError(refusal);
      return 2;
    }
  }
  constexpr std::u16string_view kFolderFlags[2] = {u"--becky", u"--infocarry"};
  for (size_t i = 0; i < 2; ++i) {
    const std::u16string folder = FolderOfPrefix(run.settings.appPath[i]);
    const int32_t error = FolderError(folder);
    if (error == 0) continue;
    PrintError(MissingFolderNote(say, run.described[i],
                                 ShownPath(SystemFileSystem().FullPath(folder)), error,
                                 kFolderFlags[i]));
    return 1;
  }
  return std::nullopt;
}

// What the conversion did, and whether standard output took all of it.
struct RunOutcome {
  std::array<SlotReport, 10> reports{};
  bool written = true;
};

// The run itself, one at a time into a folder, whichever program runs it:
// the slots' lines and the completion message on standard output as it
// goes. nullopt after saying why another run's lock refused it.
std::optional<RunOutcome> ConvertSlots(const Options& options, const RunSettings& run,
                                       const Messages& say) {
  const std::u16string& infoCarry = run.described[1];
  const std::u16string home = FolderOfPrefix(run.settings.appPath[1]);
  const RunLockResult lock = SystemFileSystem().LockRuns(home);
  if (lock.state == RunLockResult::State::kBusy) {
    PrintError(say.Error(Text::kLocked, {infoCarry}));
    return std::nullopt;
  }
  if (lock.state == RunLockResult::State::kNotAFile) {
    PrintError(LockNotAFileNote(
        say, infoCarry,
        ShownPath(SystemFileSystem().FullPath(home + std::u16string(kRunLockName)))));
    return std::nullopt;
  }
  if (lock.state == RunLockResult::State::kUnchecked) {
    PrintError(UncheckedRunNote(say, infoCarry, lock.failure));
  }
  EndCleanlyOnInterrupt();
  // On a terminal the slot in progress shows how it goes; its line gives way
  // to the slot's line on standard output when that is the same terminal.
  std::optional<TerminalProgress> progress;
  if (!options.quiet && ErrorIsTerminal()) progress.emplace(!OutputIsTerminal(), say, PutError);
  const ConversionContext context{run.settings, SystemCodePage(), SystemFileSystem(),
                                  progress ? &*progress : nullptr, lock.failure};
  RunOutcome outcome;
  // The completion message as the run makes it, but with the paths it names
  // written the way this host writes them.
  std::array<SlotReport, 10> done{};
  const auto showCompletion = [&](std::u16string_view, std::u16string_view) {
    AwaitEndByInterrupt();
    MissingInputs missing = FindMissingInputs(context, done);
    for (std::u16string* path : {&missing.firstMailbox, &missing.infoCarryFolder}) {
      if (!path->empty()) *path = ShownPath(*path);
    }
    outcome.written &=
        PrintLine(CompletionMessage(done, missing, ShownBy::kCommandLine, say.language()));
  };
  outcome.reports =
      RunConversion(context, showCompletion, [&](int16_t slot, const SlotReport& report) {
        done[static_cast<size_t>(slot - 1)] = report;
        if (progress) progress->EndSlot();
        if (report.mailboxFound || report.mailboxUnreadable) {
          outcome.written &= PrintLine(SlotLine(say, slot, report));
        }
      });
  AwaitEndByInterrupt();
  return outcome;
}

// The exit status of a run that took place, after the advice of standard
// error (no mailbox, mail left encoded, standard output not written).
int ReportRun(const RunOutcome& outcome, const RunSettings& run, const Messages& say) {
  bool failed = false;
  bool anyMailbox = false;
  for (const SlotReport& report : outcome.reports) {
    failed |= report.Failed();
    anyMailbox |= report.mailboxFound || report.mailboxUnreadable;
  }
  if (!anyMailbox) {
    PrintError(NoMailboxNote(
        say, run.described[0],
        ShownPath(SystemFileSystem().FullPath(run.settings.appPath[0] + SlotMailboxName(1)))));
    failed = true;
  }
  if (const int64_t encoded = EncodedAsStored(outcome.reports); encoded > 0) {
    PrintError(EncodedMailNote(say, encoded));
  }
  if (!outcome.written) {
    const std::u16string reason = SystemErrorText(OutputError(), say.language());
    PrintError(reason.empty() ? say.Error(Text::kOutputFailed)
                              : say.Error(Text::kOutputFailedWhy, {reason}));
    failed = true;
  }
  return failed ? 1 : 0;
}

int Run(int argc, char** argv, const Messages& say) {
  const std::optional<std::vector<std::u16string>> arguments =
      CommandLineArguments(argc, argv, say);
  if (!arguments) return 2;
  const std::optional<Options> options = ParseOptions(*arguments, say);
  if (!options) return 2;
  if (options->help || options->version) {
    const bool written = PrintLine(
        options->help ? Usage(say) : std::u16string(u"boxferry-convert " BOXFERRY_VERSION_TEXT_U));
    return written ? 0 : 1;
  }
  const std::optional<RunSettings> run = LoadRunSettings(*options, say);
  if (!run) return 2;
  bool written = PrintLine(say(Text::kTwoFolders, {run->described[0], run->described[1]}));
  if (const std::optional<int> refused = RefusedRun(*run, say)) return *refused;
  std::optional<RunOutcome> outcome = ConvertSlots(*options, *run, say);
  if (!outcome) return 1;
  outcome->written &= written;
  return ReportRun(*outcome, *run, say);
}

}  // namespace
}  // namespace boxferry

int main(int argc, char** argv) {
  const boxferry::Messages say(boxferry::UserLanguage());
  try {
    return boxferry::Run(argc, argv, say);
  } catch (...) {
    boxferry::PrintError(say.Error(boxferry::Text::kOutOfMemory));
    return 1;
  }
}
