/*
 * Starts a program with posix_spawn and keeps its pid. The pid is signalled only until Wait has
 * reaped the child; after that the system may reuse the number, so only the stored status is used.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "child_process.h"

extern char** environ;

namespace boxferry::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& output) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must stay unchanged until the spawn is done.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the open: 2 copies what 1 is by then, and both share one file offset.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    process_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (process_ < 0 || waited_) return;
  Kill();
  Wait();
}

std::vector<int> ChildProcess::InterruptSignals() { return {SIGINT, SIGTERM, SIGHUP}; }

bool ChildProcess::Started() const { return process_ >= 0; }

void ChildProcess::Kill() { Signal(SIGKILL); }

void ChildProcess::Signal(int signal) {
  if (process_ >= 0 && !waited_) ::kill(static_cast<pid_t>(process_), signal);
}

int ChildProcess::Wait() {
  if (process_ < 0) return -1;
  if (!waited_) {
    int status = 0;
    // A signal caught by the test can interrupt the wait, which then starts again.
    while (::waitpid(static_cast<pid_t>(process_), &status, 0) < 0) {
    }
    waited_ = true;
    // A killed child gives 128 + 9 = 137.
    status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  return status_;
}

}  // namespace boxferry::testing
