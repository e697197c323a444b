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

// The same files, the mailboxes read on one thread as above and the files
// created, written and closed on threads others: each takes a batch of
// memos at a time. unnamed: each file is made unnamed (O_TMPFILE) and linked
// to its name, as the converter gives a memo its name.
int64_t RunThreadedFloor(const std::string& beckyHome, const std::string& infoCarryHome,
                         unsigned threads, bool unnamed);

}  // namespace boxferry::bench
