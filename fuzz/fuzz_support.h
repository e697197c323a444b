// What the fuzzers share: a private scratch folder for the readers of files,
// and a check that stops the run with a report.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace boxferry::fuzz {

// Aborts, so that the fuzzer keeps the input, when an invariant fails.
inline void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A folder of this process, in memory where the system offers it; removed
// with its files at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/boxferry-fuzz-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    path_ = pattern;
  }
  ~ScratchFolder() {
    for (const std::string& name : names_) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

  // Creates or replaces the file name with bytes; its path.
  std::string Write(const std::string& name, std::string_view bytes) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
  std::vector<std::string> names_;
};

}  // namespace boxferry::fuzz
