#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cli/platform.h"
#include "store/file_system.h"
#include "host/host_path.h"
#include "host/system_error.h"
#include "host/wine_prefix.h"
#include "settings/profile.h"
#include "text/utf8.h"

namespace boxferry {

// A drive letter is shown as the folder its dosdevices link leads to, so
// Z:\home\me reads /home/me rather than ~/.wine/dosdevices/z:/home/me.
std::u16string ShownPath(const std::u16string& path) {
  std::optional<std::string> host = HostPath(path);
  if (!host) return path;
  const std::string devices = WinePrefixFolder() + "/dosdevices/";
  if (host->starts_with(devices) && host->size() >= devices.size() + 2 &&
      (*host)[devices.size() + 1] == ':') {
    const size_t end = devices.size() + 2;
    char resolved[PATH_MAX];
    if (realpath(host->substr(0, end).c_str(), resolved) != nullptr) {
      std::string drive(resolved);
      std::string rest = host->substr(end);
      if (drive == "/" && rest.starts_with('/')) drive.clear();
      *host = drive + rest;
    }
  }
  return Utf16FromUtf8(*host);
}

int32_t FolderError(const std::u16string& path) {
  if (path.empty()) return 0;
  const std::optional<std::string> host = HostPath(path);
  if (!host) return ENOENT;
  struct stat status {};
  if (stat(host->c_str(), &status) != 0) return LastSystemError();
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

Language UserLanguage() {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value == nullptr ? "" : value);
  };
  return LanguageOfLocale(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"));
}

const char16_t kShownSeparator = u'/';

namespace {

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::atomic<bool> gInterrupted{false};

// Waits for an interrupt, on a thread that writes no memo, so that ending
// the memos may wait for the memo threads' steps under way; then ends the
// process by the signal, with its default action.
void EndBySignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  gInterrupted.store(true);
  RemoveMemoInProgress();
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
}

}  // namespace

std::optional<std::u16string> GivenSettingsFile(const std::u16string& given) {
  if (!IsFile(Utf8FromUtf16(given))) return std::nullopt;
  return given;
}

// A program installed where the user cannot write (/usr/bin) has no
// Boxferry.ini beside it; the one the launcher keeps beside the user's
// Boxferry.exe is the one that program under Wine writes.
std::optional<std::u16string> SettingsFileElsewhere() {
  if (IsFile(Utf8FromUtf16(SettingsFilePath()))) return std::nullopt;
  const std::string folder = LauncherFolder();
  if (folder.empty()) return std::nullopt;
  return Utf16FromUtf8(folder + "/Boxferry.ini");
}

const Text kSettingsInUsage = Text::kSettingsWherePosix;

// The signals are blocked in this thread, and so in every thread started
// after it, and taken by a thread of their own. Without that thread they
// keep their default action: the next run deletes what a memo leaves.
void EndCleanlyOnInterrupt() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  try {
    std::thread(EndBySignals, signals).detach();
  } catch (...) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}

void AwaitEndByInterrupt() {
  if (!gInterrupted.load()) return;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Here the lone backslash is the root of the file system: a run would create
// /Becky1 ... and delete the .txt files there.
std::u16string DefaultInfoCarryRefusal(const std::u16string& settingsFile, const Messages& say) {
  const std::string prefix = WinePrefixFolder();
  const std::u16string registry =
      prefix.empty() ? say(Text::kTheWinePrefix) : Utf16FromUtf8(prefix + "/user.reg");
  return say.Error(Text::kNoInfoCarryFolder, {settingsFile, registry});
}

const Text kRefusalInUsage = Text::kRefusalPosix;

}  // namespace boxferry
