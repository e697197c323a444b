// What boxferry-convert does differently per platform: how it shows a path,
// how it tests for a folder, which settings file it reads, and whether it
// runs on the default infoCarry Manager home folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "host/language.h"

namespace boxferry {

// A path as the program forms it (Windows style), written the way this host
// writes paths: natively with '/' and drive letters in the Wine prefix.
std::u16string ShownPath(const std::u16string& path);

// 0 when path names a folder (or a link to one), else why not, as the
// system says it (LastSystemError; not a folder: ENOTDIR, ERROR_DIRECTORY).
// "" is the current folder, against which the program's relative paths
// resolve.
int32_t FolderError(const std::u16string& path);

// The language of the messages: natively the locale's (LC_ALL, LC_MESSAGES,
// LANG); on Windows Japanese where the ANSI code page is 932, as the program
// needs, else English.
Language UserLanguage();

// The separator of the paths that --help shows.
extern const char16_t kShownSeparator;

// The settings file that --settings names, as the profile functions take it;
// nullopt when it is not a file.
std::optional<std::u16string> GivenSettingsFile(const std::u16string& given);
// The settings file to read instead of Boxferry.ini beside the program when
// --settings names none; nullopt to read that one.
std::optional<std::u16string> SettingsFileElsewhere();
// How --help names where the settings file is, after "Boxferry.ini (".
extern const Text kSettingsInUsage;

// From now on an interrupt (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: Ctrl+C,
// Ctrl+Break, the console closed) removes the memo being written and ends the
// program as the interrupt would have ended it.
void EndCleanlyOnInterrupt();
// After the run: once an interrupt has come, the run's end (its memos
// refused as the interrupt removes the one in progress) is not the
// program's; this waits for the interrupt to end the program instead.
void AwaitEndByInterrupt();

// Empty when the program may run on the built-in default infoCarry Manager
// home folder (a lone backslash); else why it may not, and the ways to set
// the folder, naming settingsFile, the settings file of the run.
std::u16string DefaultInfoCarryRefusal(const std::u16string& settingsFile, const Messages& say);
// How --help's exit status 2 names that refusal, after "a usage error".
extern const Text kRefusalInUsage;

}  // namespace boxferry
