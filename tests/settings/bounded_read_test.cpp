// Boxferry.ini and user.reg of shapes that no program writes but a disk can
// hold: a FIFO, a device, a file or a line of a gigabyte. A read must end,
// hold little memory and still find what a normal file holds; a write keeps
// the file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "allocation_watch.h"
#include "saved_variable.h"
#include "settings/profile.h"
#include "settings/registry.h"
#include "test_folder.h"
#include "text/codepage.h"

namespace boxferry {
namespace {

using testing::AllocationWatch;
using testing::ReadBytes;
using testing::TestFolder;
using testing::WriteBytes;

// Built from off_t{1} so that the shift is done in the type that pwrite and the file size take:
// 1,073,741,824 bytes.
constexpr off_t kGiB = off_t{1} << 30;
constexpr size_t kPeakLimit = 32u << 20;
// Far above the peak allowed, far below what swallowing a file would take.
constexpr size_t kHeapLimit = 256u << 20;

// Bytes at offset, in a file that is sparse up to there.
void WriteAt(const std::filesystem::path& path, off_t offset, const std::string& bytes) {
  // There is no O_TRUNC, so a shape can be put together by several calls on one file, each keeping
  // what the others wrote.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // An offset past the end leaves a hole that reads as NUL bytes. Empty bytes are allowed too:
  // pwrite then returns 0, which equals their size.
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The empty write is there to create the file, since resize_file needs an existing one. The size
// is then set without writing a gigabyte of zeros.
void Sparse(const std::filesystem::path& path, off_t size) {
  WriteAt(path, 0, "");
  std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

// Repeats whole lines until at least the given size is reached, so the result may run over by less
// than one line: a line of 7 bytes and a size of 300,000 give 42,858 lines, 300,006 bytes. The
// line must not be empty, or the loop would not end.
std::string ManyLines(const std::string& line, size_t bytes) {
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

// Runs read on a thread of its own, under a heap watch. A read still going
// after the time limit fails; a writer opened on the FIFO then lets it go.
struct Outcome {
  std::u16string value;
  // Stays 0 if the read threw, so a low peak means something only together with an empty failure.
  size_t peak = 0;
  std::string failure;
};
Outcome ReadWatched(const std::filesystem::path& file,
                    const std::function<std::u16string()>& read) {
  Outcome outcome;
  // A thread can't be joined with a time limit, so the end of the read is signalled through a
  // future that can be waited on for a while.
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread reader([&] {
    try {
      // The watch lives just as long as the try block, and the peak is taken before it goes. The
      // exception has to be caught on this thread, as one that leaves a thread's function ends the
      // whole process.
      const AllocationWatch watch(kHeapLimit);
      outcome.value = read();
      outcome.peak = AllocationWatch::Peak();
    } catch (const std::bad_alloc&) {
      outcome.failure = "held more than " + std::to_string(kHeapLimit >> 20) + " MiB";
    }
    // Reached after a bad_alloc as well, so that a read stopped by the heap limit is reported at
    // once and not after the full wait.
    done.set_value();
  });
  if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    outcome.failure = "did not end";
    // With O_NONBLOCK this open fails at once if nobody is reading the FIFO, where a plain one
    // would block the test itself. Opening and closing the write end releases a reader stuck in
    // open and gives it the end of the file.
    const int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  // The thread writes into outcome and refers to locals of this function, so it must be over
  // before the result is returned.
  reader.join();
  return outcome;
}

// The shapes, each made at path with the wanted entry (or none) in it.
struct Shape {
  const char* what;
  // Needs a free name at path, since mkfifo and create_symlink fail on an existing one. The header
  // goes to the very start of the file; shapes that can't hold an entry ignore both strings.
  std::function<void(const std::filesystem::path&, const std::string& header,
                     const std::string& entry)>
      make;
  bool found;  // whether the entry can be read
};

std::vector<Shape> Shapes() {
  return {
      {"a FIFO",
       [](const auto& path, const auto&, const auto&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       false},
      {"a link to /dev/zero",
       [](const auto& path, const auto&, const auto&) {
         std::filesystem::create_symlink("/dev/zero", path);
       },
       false},
      {"1 GiB of NUL bytes without a line end",
       [](const auto& path, const auto&, const auto&) { Sparse(path, kGiB); }, false},
      {"a line of 1 GiB before the entry",
       [](const auto& path, const auto& header, const auto& entry) {
         // The size comes first, then the header over the start of the hole. The NUL bytes from
         // there up to 1 GiB form one line, which the line feed before the entry closes.
         Sparse(path, kGiB);
         WriteAt(path, 0, header);
         WriteAt(path, kGiB, "\n" + entry);
       },
       true},
      {"16 MiB of short lines before the entry",
       [](const auto& path, const auto& header, const auto& entry) {
         WriteBytes(path, header + ManyLines("NOTE=\"a line of some other program\"\n", 16u << 20) +
                              entry);
       },
       true},
  };
}

class BoundedReadTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("WINEPREFIX", folder_.path().c_str(), 1); }
  TestFolder folder_;

 private:
  // A member is built before SetUp runs, so this one exists before the variable is changed.
  testing::SavedVariable savedPrefix_{"WINEPREFIX"};
};

TEST_F(BoundedReadTest, ASettingsFileOfAnyShapeIsReadInLittleMemory) {
  const auto path = folder_ / "Boxferry.ini";
  // One object reads all the shapes while the file under its path changes. An empty answer kept
  // from the first three would fail the last two.
  const auto profile = MakeProfileFile(SystemCodePage(), path.u16string());
  for (const Shape& shape : Shapes()) {
    // Frees the name for the next shape and removes a link itself, not its target. Without it,
    // WriteAt would follow the link left over to /dev/zero.
    std::filesystem::remove(path);
    shape.make(path, "", "[PATH]\r\nAPPATH0=C:\\Becky\\\r\n");
    const Outcome outcome =
        ReadWatched(path, [&] { return profile->IniReadString(u"PATH", u"APPATH0"); });
    EXPECT_EQ(outcome.failure, "") << shape.what;
    EXPECT_EQ(outcome.value, shape.found ? u"C:\\Becky\\" : u"") << shape.what;
    EXPECT_LT(outcome.peak, kPeakLimit) << shape.what;
  }
}

TEST_F(BoundedReadTest, AUserRegOfAnyShapeIsReadInLittleMemory) {
  const auto path = folder_ / "user.reg";
  const auto registry = MakeSystemRegistry(SystemCodePage());
  for (const Shape& shape : Shapes()) {
    std::filesystem::remove(path);
    shape.make(path, "WINE REGISTRY Version 2\n",
               "[Software\\\\RimArts\\\\Rebecca\\\\Settings] 1\n\"HomeDir\"=\"C:\\\\Becky\\\\\"\n");
    const Outcome outcome = ReadWatched(path, [&] {
      return registry->RegReadString(kHkeyCurrentUser, u"Software\\RimArts\\Rebecca\\Settings",
                                     u"HomeDir");
    });
    EXPECT_EQ(outcome.failure, "") << shape.what;
    EXPECT_EQ(outcome.value, shape.found ? u"C:\\Becky\\" : u"") << shape.what;
    EXPECT_LT(outcome.peak, kPeakLimit) << shape.what;
  }
}

// Lines far longer than any buffer mean what they meant when each line was
// read whole.
TEST(LongProfileLines, MeanWhatTheyMeantWhole) {
  const std::string blanks(200'000, ' ');
  const std::string longText(100'000, 'a');
  struct Case {
    const char* what;
    std::string file;
    std::u16string expected;
  };
  // The limit counts bytes before conversion, and a lone quote counts as one: 1 + 1022 = 1023.
  // Two-byte text gets 511 characters, 1022 bytes, as the one byte left can't hold half a
  // character.
  const std::vector<Case> cases = {
      {"a long value is cut to 1023 bytes", "[S]\r\nK=" + longText + "\r\n",
       std::u16string(1023, u'a')},
      {"a long value in quotes loses them", "[S]\r\nK=\"" + longText + "\"\r\n",
       std::u16string(1023, u'a')},
      {"a long value with one quote keeps it", "[S]\r\nK=\"" + longText + "\r\n",
       u"\"" + std::u16string(1022, u'a')},
      {"blanks before the value", "[S]\r\nK=" + blanks + "v" + blanks + "\r\n", u"v"},
      {"blanks before the key", "[S]\r\n" + blanks + "K" + blanks + "=v\r\n", u"v"},
      {"a long key that starts like the one asked for", "[S]\r\nK" + longText + "=x\r\nK=v\r\n",
       u"v"},
      {"blanks inside a section header", "[" + blanks + "S" + blanks + "]\r\nK=v\r\n", u"v"},
      {"a section header closed after long text", "[S]" + longText + "]\r\nK=v\r\n", u""},
      {"a long line that is no header ends no section", "[S]\r\n[" + longText + "\r\nK=v\r\n",
       u"v"},
      {"a long header of another section ends it", "[S]\r\n[" + longText + "]\r\nK=v\r\n", u""},
      {"a long blank line", "[S]\r\n" + blanks + "\r\nK=v\r\n", u"v"},
      {"double-byte text across the pieces of a line",
       "[S]\r\nK=" + ManyLines("\x93\xfa", 300'000) + "\r\n",
       [] {
         std::u16string day;
         while (day.size() < 511) day += u"日";
         return day;
       }()},
  };
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  const auto profile = MakeProfileFile(SystemCodePage(), path.u16string());
  for (const Case& c : cases) {
    WriteBytes(path, c.file);
    EXPECT_EQ(profile->IniReadString(u"S", u"K"), c.expected) << c.what;
  }
}

TEST(LongRegistryLines, AValueTooLongForTheBufferStaysEmpty) {
  TestFolder folder;
  testing::SavedVariable savedPrefix{"WINEPREFIX"};
  setenv("WINEPREFIX", folder.path().c_str(), 1);
  const std::string key = "WINE REGISTRY Version 2\n[Software\\\\Test] 1\n";
  struct Case {
    const char* what;
    std::string entries;
    std::u16string expected;
  };
  // Unlike a profile value, one that is too long is not cut but read as empty; 1023 bytes still
  // fit. The last case opens a second key whose name only begins like the one asked for, so its
  // "no" must not be found.
  const std::vector<Case> cases = {
      {"a string of 1023 bytes", "\"Value\"=\"" + std::string(1023, 'a') + "\"\n",
       std::u16string(1023, u'a')},
      {"a string far too long", "\"Value\"=\"" + std::string(300'000, 'a') + "\"\n", u""},
      {"hex data far too long", "\"Value\"=hex:" + ManyLines("41,", 300'000) + "00\n", u""},
      {"hex data continued far too long",
       "\"Value\"=hex:" + ManyLines("41,\\\n  ", 300'000) + "00\n", u""},
      {"a long line before the value",
       "\"Other\"=\"" + std::string(300'000, 'a') + "\"\n\"Value\"=\"v\"\n", u"v"},
      {"a long key name", "[Software\\\\Test" + std::string(300'000, 'x') + "]\n\"Value\"=\"no\"\n",
       u""},
  };
  for (const Case& c : cases) {
    WriteBytes(folder / "user.reg", key + c.entries);
    EXPECT_EQ(MakeSystemRegistry(SystemCodePage())
                  ->RegReadString(kHkeyCurrentUser, u"Software\\Test", u"Value"),
              c.expected)
        << c.what;
  }
}

TEST(ProfileWriteInPlace, CopiesEveryOtherLineAndReplacesTheFileInOneStep) {
  TestFolder folder;
  const auto path = folder / "Boxferry.ini";
  // The long line stands in the very section that is written to, ahead of the key, so both writes
  // have to carry it over.
  const std::string longLine = "NOTE=" + std::string(8u << 20, 'n');
  const std::string before = "[PATH]\r\n" + longLine + "\r\nAPPATH0=old\r\n\r\n[X]\r\nY=1\r\n";
  WriteBytes(path, before);
  // Group read without access for others is an unusual mode, so a replacement file that simply got
  // default permissions would show below.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  const auto profile = MakeProfileFile(SystemCodePage(), path.u16string());
  {
    // The block ends the watch before the file is read back whole for the comparison, which is not
    // part of what is measured.
    const AllocationWatch watch(kHeapLimit);
    profile->IniWriteString(u"PATH", u"APPATH0", u"new");
    // This key is not there yet: it is expected after the last entry of its section, before the
    // blank line that precedes [X].
    profile->IniWriteString(u"PATH", u"APPATH1", u"added");
    EXPECT_LT(AllocationWatch::Peak(), kPeakLimit);
  }
  EXPECT_EQ(ReadBytes(path),
            "[PATH]\r\n" + longLine + "\r\nAPPATH0=new\r\nAPPATH1=added\r\n\r\n[X]\r\nY=1\r\n");
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read);
  // Nothing left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ProfileWriteInPlace, ALinkIsWrittenThroughAndAFileOfNoRegularKindNotAtAll) {
  TestFolder folder;
  const auto target = folder / "settings.ini";
  WriteBytes(target, "[PATH]\r\nAPPATH0=old\r\n");
  std::filesystem::create_symlink(target, folder / "Boxferry.ini");
  MakeProfileFile(SystemCodePage(), (folder / "Boxferry.ini").u16string())
      ->IniWriteString(u"PATH", u"APPATH0", u"new");
  // Replacing the file under the link's own name would have left a regular file here and the
  // target unchanged.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "Boxferry.ini"));
  EXPECT_EQ(ReadBytes(target), "[PATH]\r\nAPPATH0=new\r\n");

  const auto fifo = folder / "fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A write that opened the FIFO could block for good, so it runs under the same time limit as the
  // reads. The empty string only satisfies the signature.
  const Outcome outcome = ReadWatched(fifo, [&] {
    MakeProfileFile(SystemCodePage(), fifo.u16string())->IniWriteString(u"S", u"K", u"v");
    return std::u16string();
  });
  EXPECT_EQ(outcome.failure, "");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
}  // namespace boxferry
