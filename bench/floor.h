// The least work that yields the converter's files: each mailbox read line by
// line, one file per message, its body bytes copied with CR LF. No titles, no
// editing, no code page.
#pragma once

#include <cstdint>
#include <string>

namespace boxferry::bench {

// Reads beckyHome/User0..9/InBox.mbx, writes infoCarryHome/Becky1..10/. The
// number of files written; -1 when a file could not be written.
int64_t RunFloor(const std::string& beckyHome, const std::string& infoCarryHome);

}  // namespace boxferry::bench
