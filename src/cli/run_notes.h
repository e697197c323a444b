// What boxferry-convert tells the user on standard error about a run, beyond
// the slots' lines and the completion message: the advice that the window
// gives through its settings dialog, here in the flags' terms, in the words
// of the message table (messages.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "store/file_system.h"

namespace boxferry {

// messages of the run were copied still MIME-encoded, decoding being off.
std::u16string EncodedMailNote(const Messages& say, int64_t messages);

// A home folder that is not there: described as the run names it (which
// folder, as given, and where the setting came from), the whole path looked
// for, why the system found no folder there (error, FolderError), and the
// flag that sets it ("--becky", "--infocarry").
std::u16string MissingFolderNote(const Messages& say, const std::u16string& described,
                                 const std::u16string& fullPath, int32_t error,
                                 std::u16string_view flag);
// No slot had a mailbox in the Becky! home folder (described as above);
// firstTried: the whole path of User0\InBox.mbx there.
std::u16string NoMailboxNote(const Messages& say, const std::u16string& described,
                             const std::u16string& firstTried);

// The run lock's file (lockPath, whole) in the infoCarry Manager home folder
// (described) is no regular file: the run refuses.
std::u16string LockNotAFileNote(const Messages& say, const std::u16string& described,
                                const std::u16string& lockPath);
// No lock could be had there, so the run goes on without knowing whether
// another runs beside it; with the system's reason.
std::u16string UncheckedRunNote(const Messages& say, const std::u16string& described,
                                const LockFailure& failure);

}  // namespace boxferry
