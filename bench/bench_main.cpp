// boxferry-bench: times boxferry-convert against the floor on generated
// Becky! home folders of each size, on disk and in RAM (tmpfs), and perhaps
// a converter from before a change beside it.
//
//   boxferry-bench [--convert PATH] [--before PATH] [--work DIR] [--ram DIR|none]
//                  [--sizes MIB,MIB] [--repeat N] [--seed N] [--long-lines MIB]
//                  [--settings-mib MIB] [--old-memos COUNT] [--check]
//   boxferry-bench --wine MINGW_BUILD [--wine-messages N,N,...] [--repeat N] [--check]
//   boxferry-bench generate DIR MIB [SEED [raw|text]]
//   boxferry-bench floor BECKY_HOME INFOCARRY_HOME [THREADS [unnamed]]
#include <fcntl.h>
#include <sched.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor.h"
#include "gen_mailbox.h"
#include "store/memo_pipeline.h"

namespace boxferry::bench {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// A default value stands for a failed run: ok turns true only when the child exited by itself with
// status 0, so a failed fork or wait comes back as zeros with ok false.
struct Measurement {
  double seconds = 0;
  double userSeconds = 0;
  double systemSeconds = 0;
  long peakKiB = 0;  // of the child alone
  bool ok = false;
};

// The first processor this process may run on, for the runs on one.
int FirstCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  }
  return 0;
}

// Runs the program to its end with stdout discarded; wait4 gives the child's
// peak resident set. oneCpu: the child may run on one processor only.
Measurement RunChild(const std::vector<std::string>& command, bool oneCpu = false) {
  // The child's peak resident set starts from what it inherits at the fork:
  // give the heap's free memory back first, so that the peak is the child's
  // own and does not grow with what the benchmark once generated.
  ::malloc_trim(0);
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    if (oneCpu) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(FirstCpu(), &one);
      if (::sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  Measurement measurement;
  if (pid < 0) return measurement;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return measurement;
  measurement.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  measurement.userSeconds = seconds(usage.ru_utime);
  measurement.systemSeconds = seconds(usage.ru_stime);
  measurement.peakKiB = usage.ru_maxrss;
  measurement.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measurement;
}

// Counts the entries of Becky1 to Becky10, for comparison with the number of messages generated. A
// folder that is missing or cannot be read sets error and adds nothing more, so it shows up as a
// count that is too small and not as an exception.
uint64_t CountMemoFiles(const fs::path& infoCarryHome) {
  uint64_t count = 0;
  for (int n = 1; n <= 10; ++n) {
    const fs::path folder = infoCarryHome / ("Becky" + std::to_string(n));
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      ++count;
    }
  }
  return count;
}

// The three homes of a size: code page 932 mail; received mail still MIME
// encoded, with many attachments; and received mail that is mostly text.
// Each is timed against the floor on the same home.
constexpr MailKind kHomes[] = {MailKind::kCodePage932, MailKind::kRawMime, MailKind::kRawText};
constexpr const char* kHomeFolders[] = {"becky", "becky-raw", "becky-text"};

struct Kind {
  const char* name;
  size_t home;   // in kHomes
  size_t floor;  // the floor row of that home, in kKinds
  bool isFloor;
  const char* title;
  const char* detail;
  const char* decode;
  // A floor whose files are made on threads beside the reading one (0:
  // none, all on one thread), and made unnamed and linked.
  unsigned floorThreads = 0;
  bool unnamed = false;
  bool oneCpu = false;  // the run may use one processor only
};

constexpr Kind kKinds[] = {
    {"floor", 0, 0, true, nullptr, nullptr, nullptr},
    {"all on", 0, 0, false, "1111", "11", "0"},
    {"all off", 0, 0, false, "0000", "00", "0"},
    {"raw floor", 1, 3, true, nullptr, nullptr, nullptr},
    // The same received mail converted as stored, for comparison.
    {"raw all on", 1, 3, false, "1111", "11", "0"},
    {"decode on", 1, 3, false, "1111", "11", "1"},
    {"text floor", 2, 6, true, nullptr, nullptr, nullptr},
    {"text on", 2, 6, false, "1111", "11", "0"},
    {"text decode", 2, 6, false, "1111", "11", "1"},
    // File creation spread over threads, as created and as the converter
    // names a memo; and the runs on one processor.
    {"floor 1t", 0, 0, true, nullptr, nullptr, nullptr, 1, false},
    {"floor 2t", 0, 0, true, nullptr, nullptr, nullptr, 2, false},
    {"floor 4t", 0, 0, true, nullptr, nullptr, nullptr, 4, false},
    {"floor 8t", 0, 0, true, nullptr, nullptr, nullptr, 8, false},
    {"floor 1t ln", 0, 0, true, nullptr, nullptr, nullptr, 1, true},
    {"floor 2t ln", 0, 0, true, nullptr, nullptr, nullptr, 2, true},
    {"floor 4t ln", 0, 0, true, nullptr, nullptr, nullptr, 4, true},
    {"floor 8t ln", 0, 0, true, nullptr, nullptr, nullptr, 8, true},
    {"floor 1 CPU", 0, 0, true, nullptr, nullptr, nullptr, 0, false, true},
    {"all on 1 CPU", 0, 0, false, "1111", "11", "0", 0, false, true},
};
constexpr size_t kAllOn = 1, kAllOff = 2, kDecodeOn = 5, kTextDecode = 8, kAllOnOneCpu = 18;

// The best of the floors that spread file creation over threads, in kKinds.
size_t BestThreadedFloor(const Measurement* best) {
  size_t found = 0;
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    if (kKinds[k].floorThreads == 0) continue;
    if (found == 0 || best[k].seconds < best[found].seconds) found = k;
  }
  return found;
}

// tmpfs, where the system has one: file creation without a disk.
std::string DefaultRamFolder() {
  // The process number in the name keeps two benchmarks running at once out of each other's
  // folder. An empty result leaves out the RAM runs.
  std::error_code error;
  return fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
             ? "/dev/shm/boxferry-bench-" + std::to_string(::getpid())
             : std::string();
}

struct Options {
  std::string convert = BOXFERRY_CONVERT;
  std::string work = "build/bench-data";
  // The same runs again with the folders in RAM; empty: none.
  std::string ram = DefaultRamFolder();
  // A second converter timed in the same rounds (the one before a change).
  std::string before;
  // Smallest first: the check for growing memory compares each size with the one before it in this
  // list.
  std::vector<uint64_t> sizesMiB = {10, 100};
  // At least 1, which Main sees to: round 0 is what fills in a best measurement, and without it
  // the tables would divide by zero seconds.
  int repeat = 3;
  uint64_t seed = 20000818;
  bool check = false;
  uint64_t longLineMiB = 1024;  // the size of the long-line mailboxes; 0: none
  uint64_t settingsMiB = 1024;  // 0: no settings-file runs
  uint64_t oldMemos = 1000000;  // in the slot folder before a run; 0: no such runs
  // The rows under Wine alone, with the programs of this mingw build folder.
  std::string wine;
  std::vector<uint64_t> wineMessages = {2000, 8000, 16000};
};

// Mailboxes whose size is all in one line, each the only mailbox of a home.
struct LongLineShape {
  const char* name;
  const char* start;
  const char* pattern;  // repeated
  uint64_t percent;     // of the long-line size
  const char* end;
};

constexpr LongLineShape kLongLineShapes[] = {
    {"LF-only", "", "From: a@example.jp\nSubject: s\n\nbody\n.\n", 100, ""},
    {"Subject", "Subject: ", "a", 20, "\r\n\r\nx\r\n.\r\n"},
    {"body", "Subject: s\r\n\r\n", "abc \x83\x41\x81\x40 xxxxxx ", 100, "\r\n.\r\n"},
    // A header line that is no field, held while decoding looks for a field
    // after it.
    {"stray", "Subject: s\r\n", "__ ", 20, "\r\nSubject: t\r\n\r\nx\r\n.\r\n"},
};

void WriteLongLineMailbox(const fs::path& becky, const LongLineShape& shape, uint64_t size) {
  fs::create_directories(becky / "User0");
  std::ofstream out(becky / "User0" / "InBox.mbx", std::ios::binary);
  // The pattern is repeated into a block of at least 1 MiB, and that block is written again and
  // again, so the memory used here does not follow the size. The last write is cut to what is
  // left, in the middle of a pattern if need be.
  std::string block;
  while (block.size() < kMiB) block += shape.pattern;
  out << shape.start;
  for (uint64_t left = size; left > 0;) {
    const uint64_t n = std::min<uint64_t>(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out << shape.end;
  if (!out.flush()) throw std::runtime_error("cannot write " + becky.string());
}

// The outcome for one size in one place. homes runs parallel to kHomes, best and bestBefore to
// kKinds; the floor entries of bestBefore stay zero, since a floor has no earlier converter to
// run.
struct Result {
  uint64_t sizeMiB;
  std::string place;  // "disk" or "RAM"
  GeneratedHome homes[std::size(kHomes)];
  Measurement best[std::size(kKinds)];
  Measurement bestBefore[std::size(kKinds)];  // with Options::before

  const GeneratedHome& HomeOf(const Kind& kind) const { return homes[kind.home]; }
};

// Keeps the times of the fastest round but the largest peak of all rounds. With 1.20 s and 5000
// KiB first and 1.10 s and 4900 KiB next, the result is 1.10 s and 5000 KiB. Round 0 is taken as
// it is, because the zero seconds of a default value would beat every real time.
void KeepBest(Measurement& best, const Measurement& measurement, int round) {
  const long peak = std::max(best.peakKiB, measurement.peakKiB);
  if (round == 0 || measurement.seconds < best.seconds) best = measurement;
  best.peakKiB = peak;
}

// The floor is run by starting this same program again, and execv needs its path. The link in
// /proc gives it even when the program was found through PATH.
std::string SelfPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("boxferry-bench") : self.string();
}

// boxferry-convert starting beside a settings file, or with a Wine prefix,
// of a hostile shape: one line of the whole size before the entry, or the
// size in short lines. The run converts an empty mailbox, so the time
// and the memory are those of reading the settings.
struct SettingsShape {
  const char* name;
  bool userReg;
  bool oneLine;
};
constexpr SettingsShape kSettingsShapes[] = {
    {"ini line", false, true},
    {"ini lines", false, false},
    {"reg line", true, true},
    {"reg lines", true, false},
};

// Writes a file of about size bytes in which entry comes last, so that a reader has to get through
// everything before it to find the home folder.
void WriteSettingsShape(const fs::path& file, const SettingsShape& shape, uint64_t size,
                        const std::string& entry) {
  const std::string header = shape.userReg ? "WINE REGISTRY Version 2\n" : "";
  {
    // The stream lives only in this block: it must be closed, with the header written out, before
    // resize_file changes the length.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << header;
    if (!shape.oneLine) {
      std::string block;
      while (block.size() < kMiB) block += "NOTE=\"a line of some other program\"\r\n";
      for (uint64_t written = 0; written < size; written += block.size()) out << block;
    }
  }
  // Lengthening a file fills it with zero bytes, which hold no line end, so everything after the
  // header is one line; nothing of that size has to be written here.
  if (shape.oneLine) fs::resize_file(file, size);
  // Appended at the new end. The leading line feed ends the long line, so that entry starts on a
  // line of its own.
  std::ofstream(file, std::ios::binary | std::ios::app) << "\n" << entry;
}

// Each shape is written, read by the repeated runs of the converter and removed before the next.
// The result is false when a run failed or a peak reached 32 MiB, a limit far below the default
// file size of 1024 MiB, so holding a whole file in memory would miss it.
bool BenchmarkSettings(const Options& options, const std::string& convert) {
  const fs::path root = fs::absolute(options.work) / "settings";
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  // A run needs a mailbox (an empty one) and its destination.
  fs::create_directories(root / "becky" / "User0");
  std::ofstream(root / "becky" / "User0" / "InBox.mbx", std::ios::binary);
  fs::create_directories(root / "infocarry");
  fs::create_directories(root / "prefix");
  const fs::path exe = root / "bin" / "boxferry-convert";
  // The converter is copied so that Boxferry.ini can lie beside it without touching the folder of
  // the real one.
  fs::copy_file(convert, exe);
  ::setenv("WINEPREFIX", (root / "prefix").c_str(), 1);
  std::printf("\nsettings files of %llu MiB (best of %d runs; peak RSS: the largest)\n",
              static_cast<unsigned long long>(options.settingsMiB), options.repeat);
  std::printf("%-10s %8s %10s\n", "shape", "seconds", "peak RSS");
  std::fflush(stdout);  // before the children inherit the buffer
  bool met = true;
  for (const SettingsShape& shape : kSettingsShapes) {
    const fs::path file =
        shape.userReg ? root / "prefix" / "user.reg" : root / "bin" / "Boxferry.ini";
    // The four backslashes are two in the file, as a registry file writes a backslash in a key
    // name. Both forms name the generated home with a slash at its end.
    const std::string entry =
        shape.userReg ? "[Software\\\\RimArts\\\\Rebecca\\\\Settings] 1\n\"HomeDir\"=\"" +
                            (root / "becky").string() + "/\"\n"
                      : "[PATH]\r\nAPPATH0=" + (root / "becky").string() + "/\r\n";
    WriteSettingsShape(file, shape, options.settingsMiB * kMiB, entry);
    Measurement best;
    for (int round = 0; round < options.repeat; ++round) {
      // No --becky here: the home has to come from the settings file, which makes the converter
      // read it.
      const Measurement m =
          RunChild({exe.string(), "--infocarry", (root / "infocarry").string() + "/"});
      if (!m.ok) {
        std::fprintf(stderr, "boxferry-bench: %s run failed\n", shape.name);
        met = false;
      }
      const long peak = std::max(best.peakKiB, m.peakKiB);
      if (round == 0 || m.seconds < best.seconds) best = m;
      best.peakKiB = peak;
    }
    // A file left here could also be read during the shapes that follow, and its time and memory
    // would count as theirs.
    fs::remove(file);
    std::printf("%-10s %8.3f %6.1f MiB\n", shape.name, best.seconds,
                static_cast<double>(best.peakKiB) / 1024.0);
    const bool reached = best.peakKiB < 32 * 1024;
    std::printf("%-6s %s: peak memory under 32 MiB\n", reached ? "ok" : "MISSED", shape.name);
    met = met && reached;
    std::fflush(stdout);
  }
  ::unsetenv("WINEPREFIX");
  fs::remove_all(root);
  return met;
}

// A slot folder of count old memos, which the run deletes before it writes
// its one memo: memory must not grow with them, nor time faster than they.
bool BenchmarkOldMemos(const Options& options, const std::string& convert) {
  const fs::path root = fs::absolute(options.work) / "old-memos";
  fs::remove_all(root);
  fs::create_directories(root / "becky" / "User0");
  std::ofstream(root / "becky" / "User0" / "InBox.mbx", std::ios::binary)
      << "Subject: new\r\n\r\nnew memo\r\n.\r\n";
  const fs::path slot = root / "infocarry" / "Becky1";
  std::printf("\nold memos in the slot folder (best of %d runs; peak RSS: the largest)\n",
              options.repeat);
  std::printf("%-10s %8s %10s %12s\n", "old memos", "seconds", "peak RSS", "us per memo");
  std::fflush(stdout);
  bool met = true;
  double previous = 0;
  uint64_t previousCount = 0;
  // A quarter of the count goes first, to give the full count something to be measured against:
  // 250000 and then 1000000 by default.
  for (const uint64_t count : {options.oldMemos / 4, options.oldMemos}) {
    Measurement best;
    for (int round = 0; round < options.repeat; ++round) {
      // The converter empties the slot, so the old memos are made anew for each round. RunChild
      // keeps its own clock, and making them is not in the time.
      fs::create_directories(slot);
      for (uint64_t i = 0; i < count; ++i) {
        const std::string name = (slot / ("old " + std::to_string(i) + ".txt")).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) throw std::runtime_error("cannot write " + name);
        ::close(fd);
      }
      const Measurement m = RunChild({convert, "--becky", (root / "becky").string(), "--infocarry",
                                      (root / "infocarry").string(), "--title", "0000"});
      // One entry left means that the old memos are gone and the new one is there; a run that
      // exits with 0 but leaves others behind fails too.
      if (!m.ok || std::distance(fs::directory_iterator(slot), fs::directory_iterator()) != 1) {
        std::fprintf(stderr, "boxferry-bench: the run over %llu old memos failed\n",
                     static_cast<unsigned long long>(count));
        met = false;
      }
      const long peak = std::max(best.peakKiB, m.peakKiB);
      if (round == 0 || m.seconds < best.seconds) best = m;
      best.peakKiB = peak;
    }
    // The count is 0 when only 1 to 3 old memos are asked for, as the quarter rounds down; the
    // divisor is then 1.
    std::printf("%-10llu %8.3f %6.1f MiB %12.2f\n", static_cast<unsigned long long>(count),
                best.seconds, static_cast<double>(best.peakKiB) / 1024.0,
                best.seconds * 1e6 / static_cast<double>(std::max<uint64_t>(count, 1)));
    const std::string what = std::to_string(count) + " old memos";
    const bool small = best.peakKiB < 32 * 1024;
    std::printf("%-6s %s: peak memory under 32 MiB\n", small ? "ok" : "MISSED", what.c_str());
    met = met && small;
    // With 250000 memos in 1.0 s, 1000000 may take 1.0 * 5 * 1000000 / (4 * 250000) = 5.0 s. A
    // previous count of 0, as in the first pass, gives nothing to compare with.
    if (previousCount > 0) {
      // Linear: four times the memos take at most five times as long.
      const bool linear = best.seconds <= previous * 5 * static_cast<double>(count) /
                                              static_cast<double>(4 * previousCount);
      std::printf("%-6s %s: time linear in their number\n", linear ? "ok" : "MISSED", what.c_str());
      met = met && linear;
    }
    previous = best.seconds;
    previousCount = count;
    std::fflush(stdout);
  }
  fs::remove_all(root);
  return met;
}

// Under Wine a new file costs more the fuller its folder is, so these rows
// count messages, each size one mailbox: boxferry-convert.exe with all
// options on against the floor of a plain CREATE_NEW loop
// (boxferry-wine-floor.exe) on Wine's exact names ("\\?\unix\..."), which
// the converter uses too; the same loop on Windows names, which Wine looks up
// regardless of case at a cost that grows with the folder, is shown beside
// it. Then the second run of each mailbox, whose slot folder holds the first
// run's memos, against a loop that lists the folder and deletes each file by
// DeleteFileW on its exact name. All through tools/wine-run in the prefix of
// the mingw build folder.
int BenchmarkWine(const Options& options) {
  const fs::path build = fs::absolute(options.wine);
  const std::string wineRun = std::string(BOXFERRY_SOURCE_DIR) + "/tools/wine-run";
  const std::string convert = (build / "src/cli/boxferry-convert.exe").string();
  const std::string floor = (build / "bench/boxferry-wine-floor.exe").string();
  for (const std::string& program : {convert, floor}) {
    if (!fs::exists(program)) throw std::runtime_error(program + " is not built");
  }
  ::setenv("BOXFERRY_BUILD_DIR", build.c_str(), 1);
  auto windowsPath = [](const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
  };
  auto exactPath = [](const fs::path& path) {
    std::string text = "\\\\?\\unix" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
  };
  const fs::path root = fs::absolute(options.work) / "wine";
  struct Row {
    uint64_t messages = 0;
    uint64_t bytes = 0;
    Measurement floor, exactFloor, convert, deleteFloor, secondRun, deletion;
  };
  std::vector<Row> rows;
  for (const uint64_t messages : options.wineMessages) {
    fs::remove_all(root);
    fs::create_directories(root);
    Row row;
    row.messages = messages;
    row.bytes = GenerateMailbox((root / "becky").string(), messages, options.seed);
    // The Wine server up before the first timed run.
    RunChild({wineRun, floor, windowsPath(root / "warm-up"), "1"});
    const std::vector<std::string> convertCommand = {wineRun,       convert,
                                                     "--becky",     windowsPath(root / "becky"),
                                                     "--infocarry", windowsPath(root / "infocarry"),
                                                     "--title",     "1111",
                                                     "--detail",    "11",
                                                     "--decode",    "0",
                                                     "--quiet"};
    // A home whose one mailbox is empty: its run into the folder of the
    // others deletes their memos and writes none.
    fs::create_directories(root / "empty" / "User0");
    std::ofstream(root / "empty" / "User0" / "InBox.mbx", std::ios::binary);
    std::vector<std::string> deleteCommand = convertCommand;
    deleteCommand[3] = windowsPath(root / "empty");
    for (int round = 0; round < options.repeat; ++round) {
      fs::remove_all(root / "floor");
      const Measurement floorRun =
          RunChild({wineRun, floor, windowsPath(root / "floor"), std::to_string(messages)});
      fs::remove_all(root / "floor");
      const Measurement exactRun =
          RunChild({wineRun, floor, exactPath(root / "floor"), std::to_string(messages)});
      // The loop's files are the old memos of its deletion.
      const Measurement deleteRun =
          RunChild({wineRun, floor, "--delete", exactPath(root / "floor")});
      const bool floorDeleted = fs::is_empty(root / "floor");
      fs::remove_all(root / "infocarry");
      fs::create_directories(root / "infocarry");
      const Measurement convertRun = RunChild(convertCommand);
      const bool converted = CountMemoFiles(root / "infocarry") == messages;
      const Measurement secondRun = RunChild(convertCommand);
      const bool convertedAgain = CountMemoFiles(root / "infocarry") == messages;
      const Measurement deletionRun = RunChild(deleteCommand);
      if (!floorRun.ok || !exactRun.ok || !deleteRun.ok || !floorDeleted || !convertRun.ok ||
          !converted || !secondRun.ok || !convertedAgain || !deletionRun.ok ||
          CountMemoFiles(root / "infocarry") != 0) {
        std::fprintf(stderr, "boxferry-bench: the Wine run of %llu messages failed\n",
                     static_cast<unsigned long long>(messages));
        return 1;
      }
      KeepBest(row.floor, floorRun, round);
      KeepBest(row.exactFloor, exactRun, round);
      KeepBest(row.deleteFloor, deleteRun, round);
      KeepBest(row.convert, convertRun, round);
      KeepBest(row.secondRun, secondRun, round);
      KeepBest(row.deletion, deletionRun, round);
    }
    rows.push_back(row);
  }
  fs::remove_all(root);
  std::printf("\nunder Wine (%s), one mailbox each, best of %d runs\n", build.c_str(),
              options.repeat);
  std::printf("%-9s %7s %12s %12s %9s %9s %11s\n", "messages", "MB", "old floor s", "exact floor s",
              "convert s", "x exact", "messages/s");
  for (const Row& row : rows) {
    std::printf("%-9llu %7.1f %12.2f %12.2f %9.2f %9.2f %11.0f\n",
                static_cast<unsigned long long>(row.messages), static_cast<double>(row.bytes) / 1e6,
                row.floor.seconds, row.exactFloor.seconds, row.convert.seconds,
                row.convert.seconds / row.exactFloor.seconds,
                static_cast<double>(row.messages) / row.convert.seconds);
  }
  std::printf(
      "\nthe old memos of each: deleted by a run of an empty mailbox, and the second run\n");
  std::printf("%-9s %14s %10s %9s %14s\n", "old memos", "delete floor s", "deletion s", "x floor",
              "second run s");
  for (const Row& row : rows) {
    std::printf("%-9llu %14.2f %10.2f %9.2f %14.2f\n",
                static_cast<unsigned long long>(row.messages), row.deleteFloor.seconds,
                row.deletion.seconds, row.deletion.seconds / row.deleteFloor.seconds,
                row.secondRun.seconds);
  }
  bool met = true;
  for (const Row& row : rows) {
    const auto count = static_cast<unsigned long long>(row.messages);
    const bool reached = row.convert.seconds <= 1.5 * row.exactFloor.seconds;
    std::printf("%-6s %llu messages under Wine: within 1.5 x the CREATE_NEW loop on exact names\n",
                reached ? "ok" : "MISSED", count);
    const bool deleted = row.deletion.seconds <= 1.5 * row.deleteFloor.seconds;
    std::printf("%-6s %llu old memos under Wine: within 1.5 x the DeleteFileW loop\n",
                deleted ? "ok" : "MISSED", count);
    met = met && reached && deleted;
  }
  return options.check && !met ? 1 : 0;
}

int Benchmark(const Options& options) {
  if (::access(options.convert.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "boxferry-bench: no boxferry-convert at %s\n", options.convert.c_str());
    return 2;
  }
  if (!options.before.empty() && ::access(options.before.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "boxferry-bench: no converter at %s\n", options.before.c_str());
    return 2;
  }
  const std::string self = SelfPath();
  struct Place {
    const char* name;
    fs::path folder;
  };
  std::vector<Place> places = {{"disk", fs::absolute(options.work)}};
  if (!options.ram.empty()) places.push_back({"RAM", fs::absolute(options.ram)});
  std::vector<Result> results;
  for (const uint64_t sizeMiB : options.sizesMiB) {
    for (const Place& place : places) {
      const fs::path root = place.folder / (std::to_string(sizeMiB) + "MiB");
      const fs::path out = root / "infocarry";
      fs::remove_all(root);
      fs::create_directories(root);
      Result result{sizeMiB, place.name, {}, {}, {}};
      for (size_t h = 0; h < std::size(kHomes); ++h) {
        const fs::path becky = root / kHomeFolders[h];
        std::printf("generating %llu MiB in %s ...\n", static_cast<unsigned long long>(sizeMiB),
                    becky.c_str());
        std::fflush(stdout);
        result.homes[h] =
            GenerateBeckyHome(becky.string(), sizeMiB * kMiB, options.seed, kHomes[h]);
      }
      // Each round runs every kind with each converter in turn, so that both
      // meet the same load of a shared machine.
      for (int round = 0; round < options.repeat; ++round) {
        for (size_t k = 0; k < std::size(kKinds); ++k) {
          const Kind& kind = kKinds[k];
          const fs::path becky = root / kHomeFolders[kind.home];
          for (const bool before : {false, true}) {
            if (before && (kind.isFloor || options.before.empty())) continue;
            const std::string& convert = before ? options.before : options.convert;
            fs::remove_all(out);
            fs::create_directories(out);
            // Every run reads the mailboxes from the page cache and starts
            // with empty destination folders.
            ::sync();
            std::vector<std::string> command;
            if (kind.isFloor) {
              command = {self, "floor", becky.string(), out.string()};
              if (kind.floorThreads > 0) {
                command.push_back(std::to_string(kind.floorThreads));
                if (kind.unnamed) command.push_back("unnamed");
              }
            } else {
              command = {convert,      "--becky",  becky.string(), "--infocarry",
                         out.string(), "--title",  kind.title,     "--detail",
                         kind.detail,  "--decode", kind.decode};
            }
            const Measurement measurement = RunChild(command, kind.oneCpu);
            if (!measurement.ok) {
              std::fprintf(stderr, "boxferry-bench: %s run failed\n", kind.name);
              return 1;
            }
            if (round == 0) {
              const uint64_t files = CountMemoFiles(out);
              const uint64_t messages = result.HomeOf(kind).messages;
              if (files != messages) {
                std::fprintf(stderr, "boxferry-bench: %s wrote %llu files for %llu messages\n",
                             kind.name, static_cast<unsigned long long>(files),
                             static_cast<unsigned long long>(messages));
                return 1;
              }
            }
            KeepBest(before ? result.bestBefore[k] : result.best[k], measurement, round);
          }
        }
      }
      fs::remove_all(root);
      results.push_back(result);
    }
  }
  // Each size's folder is gone; the RAM folder goes only when that leaves it
  // empty, so a shared folder (--ram /dev/shm) keeps what others put there.
  if (!options.ram.empty()) {
    std::error_code ignored;
    fs::remove(options.ram, ignored);
  }

  // One line of any length: memory stays what it is for short lines.
  struct LongLineRun {
    std::string name;
    Measurement measurement;
  };
  std::vector<LongLineRun> longLineRuns;
  if (options.longLineMiB > 0) {
    const fs::path root = fs::absolute(options.work) / "long-lines";
    for (const LongLineShape& shape : kLongLineShapes) {
      fs::remove_all(root);
      const fs::path becky = root / "becky";
      const fs::path out = root / "infocarry";
      const uint64_t size = options.longLineMiB * kMiB * shape.percent / 100;
      std::printf("generating a %s line of %llu MiB ...\n", shape.name,
                  static_cast<unsigned long long>(size / kMiB));
      std::fflush(stdout);
      WriteLongLineMailbox(becky, shape, size);
      for (const char* decode : {"0", "1"}) {
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
        const Measurement measurement =
            RunChild({options.convert, "--becky", becky.string(), "--infocarry", out.string(),
                      "--title", "1111", "--detail", "11", "--decode", decode});
        if (!measurement.ok) {
          std::fprintf(stderr, "boxferry-bench: %s line run failed\n", shape.name);
          return 1;
        }
        longLineRuns.push_back(
            {std::string(shape.name) + (decode[0] == '1' ? " dec" : ""), measurement});
      }
    }
    fs::remove_all(root);
  }

  std::printf("\ncores: %ld, best of %d runs each (peak RSS: the largest of all runs)\n",
              ::sysconf(_SC_NPROCESSORS_ONLN), options.repeat);
  std::printf(
      "(raw: received mail, still MIME encoded, with attachments; text: received mail that is\n"
      " mostly text; decode: --decode 1 with all options; on: all options, as stored;\n"
      " disk: %s, RAM: %s)\n",
      fs::absolute(options.work).c_str(), options.ram.empty() ? "none" : options.ram.c_str());
  const bool withBefore = !options.before.empty();
  if (withBefore) std::printf("(before: %s, in the same rounds)\n", options.before.c_str());
  std::printf(
      "(vs floor: the one-thread floor's seconds over the row's; vs K floor: the same for the\n"
      " best floor with files made on threads (Nt: N threads, ln: unnamed and linked); CPU: user\n"
      " and system seconds; 1 CPU: run on processor %d alone)\n",
      FirstCpu());
  std::printf("%-8s %-5s %-12s %8s %7s %7s %7s %8s %11s %8s %10s %10s", "size", "place", "run",
              "seconds", "user", "system", "CPU", "MB/s", "messages/s", "vs floor", "vs K floor",
              "peak RSS");
  std::printf(withBefore ? " %9s %7s %9s\n" : "\n", "before s", "CPU", "vs floor");
  for (const Result& result : results) {
    const double bestThreaded = result.best[BestThreadedFloor(result.best)].seconds;
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      const Measurement& m = result.best[k];
      const GeneratedHome& home = result.HomeOf(kKinds[k]);
      const double floor = result.best[kKinds[k].floor].seconds;
      std::printf("%-8s %-5s %-12s %8.3f %7.3f %7.3f %7.3f %8.1f %11.0f %8.2f",
                  (std::to_string(result.sizeMiB) + "MiB").c_str(), result.place.c_str(),
                  kKinds[k].name, m.seconds, m.userSeconds, m.systemSeconds,
                  m.userSeconds + m.systemSeconds,
                  static_cast<double>(home.bytes) / 1e6 / m.seconds,
                  static_cast<double>(home.messages) / m.seconds, floor / m.seconds);
      if (kKinds[k].home == 0) {
        std::printf(" %10.2f", bestThreaded / m.seconds);
      } else {
        std::printf(" %10s", "-");
      }
      std::printf(" %6.1f MiB", static_cast<double>(m.peakKiB) / 1024.0);
      if (withBefore && !kKinds[k].isFloor) {
        const Measurement& b = result.bestBefore[k];
        std::printf(" %9.3f %7.3f %9.2f", b.seconds, b.userSeconds + b.systemSeconds,
                    floor / b.seconds);
      }
      std::printf("\n");
    }
  }

  if (!longLineRuns.empty()) {
    std::printf(
        "\nlong lines (%llu MiB; Subject, stray: a fifth of it), all options on, one run each\n",
        static_cast<unsigned long long>(options.longLineMiB));
    std::printf("%-12s %8s %7s %7s %10s\n", "line", "seconds", "user", "system", "peak RSS");
    for (const LongLineRun& run : longLineRuns) {
      const Measurement& m = run.measurement;
      std::printf("%-12s %8.3f %7.3f %7.3f %6.1f MiB\n", run.name.c_str(), m.seconds, m.userSeconds,
                  m.systemSeconds, static_cast<double>(m.peakKiB) / 1024.0);
    }
  }

  bool met = true;
  auto target = [&](bool reached, const std::string& what) {
    std::printf("%-6s %s\n", reached ? "ok" : "MISSED", what.c_str());
    met = met && reached;
  };
  std::printf("\n");
  for (const Result& result : results) {
    const bool ram = result.place == "RAM";
    const std::string size = std::to_string(result.sizeMiB) + " MiB " + result.place;
    auto ratio = [&](size_t k) {
      return result.best[kKinds[k].floor].seconds / result.best[k].seconds;
    };
    if (ram) {
      const size_t threaded = BestThreadedFloor(result.best);
      const Measurement& allOn = result.best[kAllOn];
      target(result.best[threaded].seconds / allOn.seconds >= 0.9,
             size + ": all options on at least 0.9 of the best floor on threads (" +
                 kKinds[threaded].name + ")");
      if (!options.before.empty()) {
        const Measurement& floor = result.best[threaded];
        target(allOn.userSeconds + allOn.systemSeconds <=
                   floor.userSeconds + floor.systemSeconds + result.bestBefore[kAllOn].userSeconds,
               size + ": all options on in no more CPU seconds than that floor and the " +
                   "before converter's user seconds");
        target(result.best[kAllOnOneCpu].seconds <= result.bestBefore[kAllOnOneCpu].seconds,
               size + ": all options on, on one processor, at least as fast as before");
      }
      target(ratio(kAllOn) >= 0.85, size + ": all options on at least 0.85 of the floor");
      target(ratio(kAllOff) >= 0.95, size + ": all options off at least 0.95 of the floor");
      target(ratio(kDecodeOn) >= 0.85,
             size + ": decode on at least 0.85 of the floor on received mail");
      target(ratio(kTextDecode) >= 0.85,
             size + ": decode on at least 0.85 of the floor on mostly text received mail");
    } else {
      bool none = true;
      for (size_t k = 0; k < std::size(kKinds); ++k)
        none = none && (kKinds[k].isFloor || kKinds[k].oneCpu || ratio(k) >= 1.0);
      target(none, size + ": every run at least as fast as its floor");
    }
    long peak = 0;
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      if (!kKinds[k].isFloor) peak = std::max(peak, result.best[k].peakKiB);
    }
    target(peak < 16 * 1024, size + ": converter peak memory under 16 MiB");
    // What the converter holds beyond the floor's: the memo text on its way,
    // which the memo pipeline bounds, and the code page tables and the
    // threads' stacks and heaps, which do not grow with the mailbox.
    constexpr long kTablesAndThreadsKiB = 2048;
    const long bound = result.best[0].peakKiB +
                       static_cast<long>(MemoPipeline::kMaxTextBytes / 1024) + kTablesAndThreadsKiB;
    target(peak <= bound, size + ": converter peak memory within the pipeline's bound (" +
                              std::to_string(peak) + " KiB against the floor's " +
                              std::to_string(result.best[0].peakKiB) + " KiB + " +
                              std::to_string(MemoPipeline::kMaxTextBytes / 1024) +
                              " KiB of text + " + std::to_string(kTablesAndThreadsKiB) + " KiB)");
  }
  for (const LongLineRun& run : longLineRuns) {
    target(run.measurement.peakKiB < 32 * 1024,
           "a long " + run.name + " line: converter peak memory under 32 MiB");
  }
  if (options.settingsMiB > 0) met = BenchmarkSettings(options, options.convert) && met;
  if (options.oldMemos > 0) met = BenchmarkOldMemos(options, options.convert) && met;
  return options.check && !met ? 1 : 0;
}

// Splits at commas. For 10,100 the first comma is at 2 and gives 10; from 3 no comma is found, so
// the end of the text, 6, stands in and gives 100; the next start, 7, ends the loop. An empty
// piece, as after a trailing comma, makes stoull throw, which main reports.
std::vector<uint64_t> ParseSizes(const std::string& text) {
  std::vector<uint64_t> sizes;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    sizes.push_back(std::stoull(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return sizes;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: boxferry-bench [--convert PATH] [--before PATH] [--work DIR] [--ram DIR|none]\n"
      "                      [--sizes MIB,MIB] [--repeat N] [--seed N] [--long-lines MIB]\n"
      "                      [--settings-mib MIB] [--old-memos COUNT] [--check]\n"
      "       boxferry-bench --wine MINGW_BUILD [--wine-messages N,N,...] [--repeat N] [--check]\n"
      "       boxferry-bench generate DIR MIB [SEED [raw|text]]\n"
      "       boxferry-bench floor BECKY_HOME INFOCARRY_HOME [THREADS [unnamed]]\n");
  return 2;
}

int Main(const std::vector<std::string>& arguments) {
  if (!arguments.empty() && arguments[0] == "generate") {
    if (arguments.size() < 3 || arguments.size() > 5) return Usage();
    const uint64_t seed = arguments.size() >= 4 ? std::stoull(arguments[3]) : Options{}.seed;
    const std::string shape = arguments.size() == 5 ? arguments[4] : "";
    const MailKind kind = shape == "raw"    ? MailKind::kRawMime
                          : shape == "text" ? MailKind::kRawText
                                            : MailKind::kCodePage932;
    const GeneratedHome home =
        GenerateBeckyHome(arguments[1], std::stoull(arguments[2]) * kMiB, seed, kind);
    std::printf("%llu bytes, %llu messages\n", static_cast<unsigned long long>(home.bytes),
                static_cast<unsigned long long>(home.messages));
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "floor") {
    if (arguments.size() < 3 || arguments.size() > 5) return Usage();
    if (arguments.size() == 3) return RunFloor(arguments[1], arguments[2]) < 0 ? 1 : 0;
    const auto threads = static_cast<unsigned>(std::max(1, std::stoi(arguments[3])));
    const bool unnamed = arguments.size() == 5 && arguments[4] == "unnamed";
    return RunThreadedFloor(arguments[1], arguments[2], threads, unnamed) < 0 ? 1 : 0;
  }
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    if (flag == "--check") {
      options.check = true;
      continue;
    }
    if (i + 1 == arguments.size()) return Usage();
    const std::string& value = arguments[++i];
    if (flag == "--convert") {
      options.convert = value;
    } else if (flag == "--work") {
      options.work = value;
    } else if (flag == "--ram") {
      options.ram = value == "none" ? std::string() : value;
    } else if (flag == "--before") {
      options.before = value;
    } else if (flag == "--sizes") {
      options.sizesMiB = ParseSizes(value);
    } else if (flag == "--repeat") {
      options.repeat = std::max(1, std::stoi(value));
    } else if (flag == "--settings-mib") {
      options.settingsMiB = std::stoull(value);
    } else if (flag == "--seed") {
      options.seed = std::stoull(value);
    } else if (flag == "--long-lines") {
      options.longLineMiB = std::stoull(value);
    } else if (flag == "--old-memos") {
      options.oldMemos = std::stoull(value);
    } else if (flag == "--wine") {
      options.wine = value;
    } else if (flag == "--wine-messages") {
      options.wineMessages = ParseSizes(value);
    } else {
      return Usage();
    }
  }
  return options.wine.empty() ? Benchmark(options) : BenchmarkWine(options);
}

}  // namespace
}  // namespace boxferry::bench

// Exceptions from file operations, number parsing or the checks above end as one line on stderr
// and the status 1. Work folders can then stay behind, as the clean-up calls are skipped.
int main(int argc, char** argv) {
  try {
    return boxferry::bench::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "boxferry-bench: %s\n", error.what());
    return 1;
  }
}
