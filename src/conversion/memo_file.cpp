/*
 * Relays each memo's begin, text and end to the shared pipeline, keeping no text or open state
 * here.
 */
#include "conversion/memo_file.h"

namespace boxferry {

MemoFile::~MemoFile() {
  pipeline_.Discard();
  pipeline_.Settle();
}

void MemoFile::Open(int32_t number, std::string_view subjectLine, std::string_view dateLine) {
  pipeline_.Begin(naming_, number, subjectLine, dateLine);
}

void MemoFile::Take(std::string_view bytes, bool lineEnds) {
  if (!bytes.empty()) pipeline_.Write(bytes);
  // Written apart from the text, so an empty line still yields its CR LF.
  if (lineEnds) pipeline_.Write("\r\n");
}

void MemoFile::Close() { pipeline_.End(); }

void MemoFile::Discard() { pipeline_.Discard(); }

}  // namespace boxferry
