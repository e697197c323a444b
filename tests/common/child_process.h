// A program started by a test, to be waited for, ended by a signal or
// killed at a moment the test picks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace boxferry::testing {

class ChildProcess {
 public:
  // Starts program (a path of the build tree, as CMake names it) with
  // arguments; its standard output and error go to the file output.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& output);
  // Kills the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const;
  // Ends it at once: SIGKILL, TerminateProcess.
  void Kill();
  // Sends a POSIX signal, one of InterruptSignals().
  void Signal(int signal);
  // SIGINT, SIGTERM and SIGHUP; none where there are no signals.
  static std::vector<int> InterruptSignals();
  // Its exit status; for a POSIX program ended by a signal, 128 + the signal,
  // as a shell gives it.
  int Wait();

 private:
  long long process_ = -1;  // pid, or HANDLE
  bool waited_ = false;
  int status_ = -1;
};

}  // namespace boxferry::testing
