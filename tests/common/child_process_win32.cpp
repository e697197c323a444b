/*
 * Starts a program with CreateProcessW and keeps its process handle in process_. The handle
 * outlives Wait, which stores the exit code for later calls, and is closed by the destructor,
 * after a kill and a wait if nobody has waited yet.
 */
#include <windows.h>

#include "child_process.h"

namespace boxferry::testing {

namespace {

// A path of the build tree as CMake names it, a Unix one under Wine, on the
// drive Wine maps the Unix root to.
std::wstring WindowsPath(const std::string& path) {
  std::wstring wide = std::filesystem::path(path).wstring();
  // "/build/app" becomes "Z:/build/app" here and "Z:\build\app" after the loop.
  if (wide.starts_with(L"/")) wide = L"Z:" + wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

std::wstring Quoted(const std::wstring& word) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : word) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& output) {
  const std::wstring exe = WindowsPath(program);
  std::wstring command = Quoted(exe);
  for (const std::string& argument : arguments) {
    // Arguments keep their slashes; only the program's path is converted.
    command += L" " + Quoted(std::filesystem::path(argument).wstring());
  }
  // The TRUE makes the output handle inheritable; the child gets it only because CreateProcessW is
  // told to inherit handles as well.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable buffer from data().
  if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = reinterpret_cast<long long>(info.hProcess);
  }
  // The child has its own inherited copy, so closing this one does not cut off its output.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
}

ChildProcess::~ChildProcess() {
  if (process_ < 0) return;
  if (!waited_) {
    Kill();
    Wait();
  }
  CloseHandle(reinterpret_cast<HANDLE>(process_));
}

std::vector<int> ChildProcess::InterruptSignals() { return {}; }

bool ChildProcess::Started() const { return process_ >= 0; }

void ChildProcess::Kill() {
  // 137 is 128 + 9, the status that Wait gives on POSIX after SIGKILL, so tests can expect one
  // number on both platforms.
  if (process_ >= 0 && !waited_) TerminateProcess(reinterpret_cast<HANDLE>(process_), 137);
}

void ChildProcess::Signal(int) {}

int ChildProcess::Wait() {
  if (process_ < 0) return -1;
  if (!waited_) {
    const HANDLE process = reinterpret_cast<HANDLE>(process_);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    status_ = static_cast<int>(code);
    waited_ = true;
  }
  return status_;
}

}  // namespace boxferry::testing
