// ConvertMailbox of one slot over a mailbox from the fuzzer, on a file system
// in memory that checks where the conversion reads, writes and deletes.
//
// Input: one byte of options (bits 0 to 5: the six options; bits 6 and 7: how
// many bytes each read returns), one byte choosing a fault (the kind, and at
// which call of that kind; or how many old memos cannot be deleted), then the
// mailbox. Each input is converted twice: as stored, and decoded as MIME mail.
// Whatever fails must be counted, and no memo that failed may stay.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion.h"
#include "store/file_system.h"
#include "fuzz_support.h"
#include "host/current_settings.h"
#include "text/codepage.h"

namespace boxferry::fuzz {
namespace {

constexpr std::u16string_view kMailbox = u"C:\\Becky\\User0\\InBox.mbx";
constexpr std::u16string_view kDestination = u"D:\\infoCarry\\Becky1\\";

enum class Fault { kNone, kRead, kWrite, kClose, kCreate, kCount };

// One memo file as the conversion left it.
struct MemoRecord {
  std::u16string path;
  bool failed = false;     // a write or the close failed
  bool closed = false;     // Close() was called
  bool named = false;      // and gave the memo its name
  bool abandoned = false;  // the writer went without its close
};

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem(std::string_view mailbox, size_t chunk, bool decoded, Fault fault, int at)
      : mailbox_(mailbox), chunk_(chunk), decoded_(decoded), fault_(fault), at_(at) {}

  std::vector<MemoRecord> memos;
  bool readFailed = false;

  // The old memos that cannot be deleted, when no call fails.
  int32_t Undeletable() const { return fault_ == Fault::kNone ? at_ - 1 : 0; }

  std::unique_ptr<ByteReader> OpenForReading(const std::u16string& path) override {
    Check(path == kMailbox, "only the slot's mailbox is read");
    return std::make_unique<Reader>(*this);
  }
  bool CreateFolder(const std::u16string& path) override {
    Check(path == kDestination, "only the slot's folder is created");
    Check(!openedMemo_, "the folder is created before any memo");
    return true;
  }
  int32_t DeleteTxtFiles(const std::u16string& folder) override {
    Check(folder == kDestination, "only the slot's folder is emptied");
    Check(!openedMemo_, "old memos go before any new one is written");
    return Undeletable();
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
    if (Fails(Fault::kCreate)) return nullptr;
    memos.push_back({path});
    return std::make_unique<Writer>(*this, memos.size() - 1);
  }

 private:
  bool Fails(Fault kind) { return fault_ == kind && ++calls_ == at_; }

  struct Reader final : ByteReader {
    explicit Reader(MemoryFileSystem& owner) : fileSystem(owner) {}
    std::optional<size_t> Read(char* buffer, size_t size) override {
      if (fileSystem.Fails(Fault::kRead)) {
        fileSystem.readFailed = true;
        return std::nullopt;
      }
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
    Writer(MemoryFileSystem& owner, size_t index) : fileSystem(owner), memo(index) {
      ++fileSystem.openWriters_;
    }
    ~Writer() override {
      if (!open) return;
      --fileSystem.openWriters_;
      fileSystem.memos[memo].abandoned = true;
    }
    bool Write(std::string_view bytes) override {
      Check(open, "nothing is written to a closed memo");
      Check(!fileSystem.memos[memo].failed, "nothing is written after a failed write");
      if (fileSystem.Fails(Fault::kWrite)) {
        fileSystem.memos[memo].failed = true;
        return false;
      }
      content.append(bytes);
      return true;
    }
    bool Close() override {
      Check(open, "a memo is closed once");
      Check(!fileSystem.memos[memo].failed, "a memo whose write failed is not closed");
      Check(!fileSystem.readFailed, "a memo cut short by the mailbox is not closed");
      open = false;
      --fileSystem.openWriters_;
      fileSystem.memos[memo].closed = true;
      if (fileSystem.Fails(Fault::kClose)) {
        fileSystem.memos[memo].failed = true;
        return false;
      }
      fileSystem.memos[memo].named = true;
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
    size_t memo;
    std::string content;
    bool open = true;
  };

  std::string_view mailbox_;
  size_t chunk_;
  bool decoded_;
  Fault fault_;
  int at_;
  int calls_ = 0;
  int openWriters_ = 0;
  bool openedMemo_ = false;
};

}  // namespace
}  // namespace boxferry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace boxferry;
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const auto fault = static_cast<fuzz::Fault>(data[1] % static_cast<int>(fuzz::Fault::kCount));
  const int at = data[1] / static_cast<int>(fuzz::Fault::kCount) + 1;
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
        std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), kChunks[options >> 6],
        decode != 0, fault, at);
    const ConversionContext context{settings, SystemCodePage(), fileSystem};
    const SlotReport report = ConvertMailbox(context, 1);
    fuzz::Check(report.mailboxFound, "the mailbox is found");
    int32_t written = 0;
    int32_t failed = 0;
    for (const fuzz::MemoRecord& memo : fileSystem.memos) {
      fuzz::Check(memo.closed != memo.abandoned, "every memo is closed or abandoned, once");
      fuzz::Check(!memo.abandoned || memo.failed ||
                      (fileSystem.readFailed && &memo == &fileSystem.memos.back()),
                  "only a memo that failed or was cut short is abandoned");
      if (memo.named) {
        ++written;
      } else {
        ++failed;
      }
    }
    fuzz::Check(report.memosWritten == written, "the memos that stay are counted as written");
    // A memo whose title cannot be created gets its number instead, unless
    // the title was the number.
    const int32_t uncreated = report.memosFailed - failed;
    fuzz::Check(uncreated == 0 || (fault == fuzz::Fault::kCreate && uncreated == 1),
                "every memo that failed is counted, once");
    fuzz::Check(report.mailboxIncomplete == fileSystem.readFailed,
                "a mailbox is incomplete exactly when a read failed");
    fuzz::Check(report.oldMemosKept == fileSystem.Undeletable(), "old memos that stay are counted");
    if (fault == fuzz::Fault::kNone) {
      fuzz::Check(report.memosFailed == 0, "every memo of a working file system is written");
    }
  }
  return 0;
}
