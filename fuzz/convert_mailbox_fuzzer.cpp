// ConvertMailbox of one slot over a mailbox from the fuzzer, on a file system
// in memory that checks where the conversion reads, writes and deletes.
//
// Input: one byte of options (bits 0 to 5: the six options; bits 6 and 7: how
// many bytes each read returns), then the mailbox. Each input is converted
// twice: as stored, and decoded as MIME mail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/conversion.h"
#include "conversion/file_system.h"
#include "fuzz_support.h"
#include "conversion/current_settings.h"
#include "text/codepage.h"

namespace boxferry::fuzz {
namespace {

constexpr std::u16string_view kMailbox = u"C:\\Becky\\User0\\InBox.mbx";
constexpr std::u16string_view kDestination = u"D:\\infoCarry\\Becky1\\";

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem(std::string_view mailbox, size_t chunk, bool decoded)
      : mailbox_(mailbox), chunk_(chunk), decoded_(decoded) {}

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    Check(path == kMailbox, "only the slot's mailbox is read");
    return std::make_unique<Reader>(*this);
  }
  bool CreateFolder(const std::u16string& path) override {
    Check(path == kDestination, "only the slot's folder is created");
    Check(!openedMemo_, "the folder is created before any memo");
    return true;
  }
  void DeleteTxtFiles(const std::u16string& folder) override {
    Check(folder == kDestination, "only the slot's folder is emptied");
    Check(!openedMemo_, "old memos go before any new one is written");
  }
  std::unique_ptr<ByteWriter> CreateForWriting(const std::u16string& path) override {
    Check(path.size() > kDestination.size() + 4 &&
              std::u16string_view(path).substr(0, kDestination.size()) == kDestination,
          "memos are written into the slot's folder");
    const std::u16string_view name = std::u16string_view(path).substr(kDestination.size());
    Check(name.find_first_of(u"\\/") == std::u16string_view::npos,
          "a memo name holds no separator");
    Check(name.substr(name.size() - 4) == u".txt", "a memo name ends in .txt");
    Check(openWriters_ == 0, "one memo is open at a time");
    openedMemo_ = true;
    return std::make_unique<Writer>(*this);
  }

 private:
  struct Reader final : ByteReader {
    explicit Reader(MemoryFileSystem& owner) : fileSystem(owner) {}
    std::optional<size_t> Read(char* buffer, size_t size) override {
      const std::string_view rest = fileSystem.mailbox_.substr(offset);
      const size_t n = std::min({size, fileSystem.chunk_, rest.size()});
      std::copy_n(rest.data(), n, buffer);
      offset += n;
      return n;
    }
    MemoryFileSystem& fileSystem;
    size_t offset = 0;
  };
  struct Writer final : ByteWriter {
    explicit Writer(MemoryFileSystem& owner) : fileSystem(owner) { ++fileSystem.openWriters_; }
    ~Writer() override {
      if (open) --fileSystem.openWriters_;
    }
    bool Write(std::string_view bytes) override {
      Check(open, "nothing is written to a closed memo");
      content.append(bytes);
      return true;
    }
    bool Close() override {
      Check(open, "a memo is closed once");
      open = false;
      --fileSystem.openWriters_;
      // Whole lines, each ending in CR LF; a CR never stands alone, since a
      // lone CR ends a mailbox line.
      Check(content.empty() || content.ends_with("\r\n"), "a memo ends with a line end");
      for (size_t cr = content.find('\r'); cr != std::string::npos;
           cr = content.find('\r', cr + 1)) {
        Check(cr + 1 < content.size() && content[cr + 1] == '\n', "every CR begins a line end");
      }
      // Each body byte gives at most one and a half bytes (narrowing), and
      // each line two more for its end. (Decoded, a part of a few bytes may
      // give a whole attachment line.)
      Check(fileSystem.decoded_ || content.size() <= fileSystem.mailbox_.size() * 2 + 2,
            "a memo is no larger than its mailbox allows");
      return true;
    }
    MemoryFileSystem& fileSystem;
    std::string content;
    bool open = true;
  };

  std::string_view mailbox_;
  size_t chunk_;
  bool decoded_;
  int openWriters_ = 0;
  bool openedMemo_ = false;
};

}  // namespace
}  // namespace boxferry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace boxferry;
  if (size == 0) return 0;
  const uint8_t options = data[0];
  CurrentSettings settings;
  settings.appPath = {u"C:\\Becky\\", u"D:\\infoCarry\\"};
  auto flag = [&](int bit) { return static_cast<int16_t>((options >> bit) & 1 ? -1 : 0); };
  settings.options.hdDate = flag(0);
  settings.options.hdTime = flag(1);
  settings.options.hdAnk = flag(2);
  settings.options.hdSpc = flag(3);
  settings.options.dtAnk = flag(4);
  settings.options.dtSpc = flag(5);
  constexpr size_t kChunks[] = {SIZE_MAX, 1, 3, 4096};
  for (const int16_t decode : {int16_t{0}, int16_t{-1}}) {
    settings.options.decode = decode;
    fuzz::MemoryFileSystem fileSystem(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), kChunks[options >> 6],
        decode != 0);
    const ConversionContext context{settings, SystemCodePage(), fileSystem};
    const SlotReport report = ConvertMailbox(context, 1);
    fuzz::Check(report.mailboxFound, "the mailbox is found");
    fuzz::Check(report.memosFailed == 0, "every memo of a working file system is written");
  }
  return 0;
}
