// What boxferry-convert does differently per platform: how it shows a path,
// how it tests for a folder, and whether it runs on the default infoCarry
// Manager home folder.
#pragma once

#include <string>
#include <string_view>

namespace boxferry {

// A path as the program forms it (Windows style), written the way this host
// writes paths: natively with '/' and drive letters in the Wine prefix.
std::u16string ShownPath(const std::u16string& path);

// Whether path names a folder (or a link to one). "" is the current folder,
// against which the program's relative paths resolve.
bool FolderExists(const std::u16string& path);

// Empty when the program may run on the built-in default infoCarry Manager
// home folder (a lone backslash); else why it may not, and the ways to set
// the folder.
std::u16string DefaultInfoCarryRefusal();
// How --help's exit status 2 names that refusal, after "a usage error".
extern const std::u16string_view kRefusalInUsage;

}  // namespace boxferry
