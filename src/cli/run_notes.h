// What boxferry-convert tells the user on standard error about a run, beyond
// the slots' lines and the completion message: the advice that the window
// gives through its settings dialog, here in the flags' terms. All of these
// texts stand here.
#pragma once

#include <cstdint>
#include <string>

namespace boxferry {

// messages of the run were copied still MIME-encoded, decoding being off.
std::u16string EncodedMailNote(int64_t messages);

}  // namespace boxferry
