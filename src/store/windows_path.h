// Parts of the Windows paths that the file systems are given.
#pragma once

#include <string>
#include <string_view>

namespace boxferry {

// True when the file name, the part after the last backslash, holds a
// control character (below U+0020). Windows refuses such names; testing them
// here makes the native build, whose host takes them, name memos alike. The
// folder part is not looked at: it is the user's, used as it stands.
bool FileNameHasControlCharacter(std::u16string_view path);

// The "\\?\" form of a well-formed absolute path (C:\... becomes \\?\C:\...,
// \\server\share\... becomes \\?\UNC\server\share\...), which lifts the
// length limit of MAX_PATH. The "\\?\" form is passed to the file system
// unnormalised, so only a path that normalisation would leave as it stands
// gets it: no '/', no empty, "." or ".." part, no part that ends in a dot or a
// space. Any other path, relative ones among them, is returned unchanged.
std::u16string ExtendedLengthPath(std::u16string_view path);

}  // namespace boxferry
