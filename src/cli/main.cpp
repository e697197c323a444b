// boxferry-convert: the conversion run of Boxferry from the command line.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "conversion/conversion.h"
#include "conversion/file_system.h"
#include "conversion/current_settings.h"
#include "settings/settings.h"
#include "text/codepage.h"
#include "text/decimal.h"

namespace boxferry {
namespace {

constexpr std::u16string_view kUsage =
    u"usage: boxferry-convert [--becky DIR] [--infocarry DIR] [--title DIGITS] [--detail DIGITS]\n"
    u"                        [--decode DIGIT]\n"
    u"  --becky DIR        the Becky! home folder (holds User0\\InBox.mbx ...)\n"
    u"  --infocarry DIR    the infoCarry Manager home folder (gets Becky1\\ ...)\n"
    u"  --title DIGITS     title options: date, time, half-width, no spaces\n"
    u"  --detail DIGITS    body options: half-width, no leading spaces\n"
    u"                     (a digit 0 turns its option off; any other or none: on)\n"
    u"  --decode DIGIT     1: read the mail as MIME (encoded subjects, charsets,\n"
    u"                     base64, quoted-printable, multipart: the text parts, a\n"
    u"                     line per attachment); 0: copy the bodies as stored\n"
    u"  --help             this text\n"
    u"What no flag names comes from the settings as Boxferry starts with them:\n"
    u"Boxferry.ini beside this program, and for the folders the registry values\n"
    u"of Becky! and infoCarry Manager (on Linux: the Wine prefix's user.reg).";

// The folders are path prefixes, so each gets its final separator.
std::u16string AsFolder(std::u16string folder) {
  if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder;
}

struct Options {
  bool help = false;
  std::optional<std::u16string> becky;
  std::optional<std::u16string> infoCarry;
  std::optional<std::u16string> title;
  std::optional<std::u16string> detail;
  std::optional<std::u16string> decode;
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
    std::optional<std::u16string>* target = nullptr;
    if (flag == u"--becky") target = &options.becky;
    if (flag == u"--infocarry") target = &options.infoCarry;
    if (flag == u"--title") target = &options.title;
    if (flag == u"--detail") target = &options.detail;
    if (flag == u"--decode") target = &options.decode;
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
    if (target == &options.decode && *value != u"0" && *value != u"1") {
      PrintError(u"boxferry-convert: --decode takes 0 or 1 (try --help)");
      return std::nullopt;
    }
    *target = *value;
  }
  return options;
}

int Run(const std::vector<std::u16string>& arguments) {
  const std::optional<Options> options = ParseOptions(arguments);
  if (!options) return 2;
  if (options->help) {
    PrintLine(kUsage);
    return 0;
  }

  // The settings as Boxferry starts with them; then the flags override what
  // they name.
  const auto registry = MakeSystemRegistry(SystemCodePage());
  const auto profile = MakeSettingsFile(SystemCodePage());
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
  PrintLine(u"Becky! home folder \"" + settings.appPath[0] + u"\" (" +
            std::u16string(FolderSourceName(sources[0])) + u"), infoCarry Manager home folder \"" +
            settings.appPath[1] + u"\" (" + std::u16string(FolderSourceName(sources[1])) + u")");

  const ConversionContext context{settings, SystemCodePage(), SystemFileSystem()};
  RunConversion(
      context, [](std::u16string_view text, std::u16string_view) { PrintLine(text); },
      [](int16_t slot, const SlotReport& report) {
        if (!report.mailboxFound) return;
        std::u16string line = u"slot " + Decimal(slot) + u": User" + Decimal(slot - 1) +
                              u"\\InBox.mbx -> Becky" + Decimal(slot) + u"\\: " +
                              Decimal(report.memosWritten) +
                              (report.memosWritten == 1 ? u" memo" : u" memos");
        if (report.memosFailed > 0) {
          line += u", " + Decimal(report.memosFailed) + u" failed";
        }
        PrintLine(line);
      });
  return 0;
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
