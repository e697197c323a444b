/*
 * Sends lines through PutOutputLine and keeps the first nonzero system error, which later failures
 * must not overwrite.
 */
#include "cli/console.h"

#include "host/system_error.h"

namespace boxferry {

namespace {
int32_t firstOutputError = 0;
}  // namespace

bool PrintLine(std::u16string_view text) {
  if (PutOutputLine(text)) return true;
  if (firstOutputError == 0) firstOutputError = LastSystemError();
  return false;
}

int32_t OutputError() { return firstOutputError; }

}  // namespace boxferry
