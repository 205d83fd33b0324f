// The DOS layer over a fixture tree of awkward host names: long names, case
// twins, UTF-8, '\', '*', '?', ':', a newline and 0xFF in names, a FIFO, a
// link loop, a dangling link, a link "up" to "..", and a deep tree. The input
// is a sequence of DOS calls with fuzzed paths. Every fixture file is
// read-only, so no delete may succeed; no host path may lie outside the
// drives; search records hold names of at most 12 characters. (A link that
// names no file, dangling or in a loop, is no read-only file: deleting it is
// allowed, and it is put back.) Searches may hint their directories to the
// read-ahead, so changes of directory take listings read on its thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDriveC = 2;
constexpr int kDriveD = 3;
constexpr int kDeepLevels = 40;
constexpr std::size_t kMaxCalls = 64;

struct Fixture {
  fs::path root;                                     // C:
  fs::path plain;                                    // D:
  std::map<fs::path, std::string> links_to_nothing;  // dangling or looping: path -> target
  std::vector<fs::path> everything;                  // every fixture entry, for the delete check
};

void WriteFile(Fixture& fixture, const fs::path& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  close(fd);
  chmod(path.c_str(), 0444);
  fixture.everything.push_back(path);
}

void Link(Fixture& fixture, const fs::path& path, const std::string& target) {
  if (symlink(target.c_str(), path.c_str()) != 0) std::abort();
  fixture.everything.push_back(path);
}

const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    Fixture f;
    f.root = fuzzing::ScratchDirectory() / "dos";
    f.plain = f.root / "plain";
    fs::create_directories(f.plain);
    WriteFile(f, f.plain / "A.PIC", std::string(300, 'a'));
    WriteFile(f, f.plain / "readme.txt", "plain text\r\n");
    WriteFile(f, f.root / "a very long file name.picture", "long");
    WriteFile(f, f.root / "Case.pic", "upper");
    WriteFile(f, f.root / "case.pic", "lower");
    WriteFile(f, f.root / "CASE.PIC", "both");
    WriteFile(f, f.root / "na\xc3\xafve.pic", "utf-8");
    WriteFile(f, f.root / "back\\slash.pic", "backslash");
    WriteFile(f, f.root / "star*.pic", "star");
    WriteFile(f, f.root / "what?.pic", "question");
    WriteFile(f, f.root / "co:lon.pic", "colon");
    WriteFile(f, f.root / "new\nline.pic", "newline");
    WriteFile(f, f.root / "\xff\xfe.bin", "bytes");
    WriteFile(f, f.root / ".hidden", "hidden");
    WriteFile(f, f.root / "traz.trz", "work");
    if (mkfifo((f.root / "pipe").c_str(), 0444) != 0) std::abort();
    f.everything.push_back(f.root / "pipe");
    for (const auto& [name, target] :
         {std::pair{"loop1", "loop2"}, std::pair{"loop2", "loop1"}, std::pair{"dead", "nowhere"}}) {
      Link(f, f.root / name, target);
      f.links_to_nothing[f.root / name] = target;
    }
    Link(f, f.plain / "up", "..");
    Link(f, f.root / "tofile", "plain/A.PIC");
    Link(f, f.root / "todir", "plain");
    Link(f, f.root / "outside", "/");
    fs::path deep = f.root;
    for (int level = 0; level < kDeepLevels; ++level) {
      deep /= "deep" + std::to_string(level % 3);
      fs::create_directory(deep);
      f.everything.push_back(deep);
    }
    WriteFile(f, deep / "bottom.pic", "bottom");
    // Directories read-only too, where the host honours it.
    for (const fs::path& path : f.everything) {
      if (fs::is_directory(fs::symlink_status(path))) chmod(path.c_str(), 0555);
    }
    chmod(f.plain.c_str(), 0555);
    f.everything.push_back(f.plain);
    return f;
  }();
  return fixture;
}

// True when `host` (made absolute, lexically) lies in a drive's directory.
bool InsideDrives(const Fixture& fixture, const std::string& host) {
  const std::string path = fs::path(host).lexically_normal().string();
  const std::string root = fixture.root.string();
  return path == root || path.starts_with(root + "/");
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return next_ >= size_; }
  std::uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
  // A path: a length byte, then that many bytes.
  std::string Path() {
    const std::size_t length = Byte();
    std::string path;
    while (path.size() < length && next_ < size_) path += static_cast<char>(data_[next_++]);
    return path;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

void CheckRecord(const pc::SearchRecord& record) {
  if (record.name.empty() || record.name.size() > 12) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& fixture = TheFixture();
  pc::Dos dos(
      pc::Dos::DriveMap{{kDriveC, fixture.root.string()}, {kDriveD, fixture.plain.string()}});
  dos.SetCurrentDrive(kDriveC);
  dos.ChangeDirectory("C:\\");
  // Searches may hint the directories they return to the read-ahead, which
  // later changes of directory take up.
  dos.SetReadAhead(true);
  Input input(data, size);
  std::vector<pc::FileHandle> open_handles;
  for (std::size_t call = 0; call < kMaxCalls && !input.empty(); ++call) {
    const std::uint8_t op = input.Byte();
    switch (op % 8) {
      case 0:
        dos.ChangeDirectory(input.Path());
        break;
      case 1: {
        pc::SearchRecord record;
        const std::string pattern = input.Path();
        int error =
            dos.FindFirst(pattern, input.Byte(), record,
                          op & 0x80 ? pc::SearchDetail::kNamesAndKinds : pc::SearchDetail::kFull);
        if (error == 0 && (op & 0x40) != 0) dos.ReadAheadOf(record);
        for (int n = 0; error == 0 && n < 64; ++n) {
          CheckRecord(record);
          error = dos.FindNext(record);
        }
        if (error != 0 && error != 2 && error != 3 && error != 18) std::abort();
        break;
      }
      case 2: {
        const pc::DosResult<pc::FileHandle> handle = dos.Open(input.Path());
        if (!handle.ok()) break;
        open_handles.push_back(handle.value);
        std::vector<std::uint8_t> buffer(input.Byte());
        const pc::DosResult<std::size_t> read = dos.Read(handle.value, buffer);
        if (read.ok() && read.value > buffer.size()) std::abort();
        const pc::DosResult<std::uint32_t> file_size = dos.FileSize(handle.value);
        if (!file_size.ok()) std::abort();
        dos.Seek(handle.value, input.Byte());
        if (op & 0x80) {
          if (dos.Close(handle.value) != 0) std::abort();
          open_handles.pop_back();
        }
        break;
      }
      case 3: {
        // Every fixture file is read-only and every directory is refused;
        // only a link that names no file (dangling, or in a loop) may go.
        const std::string path = input.Path();
        if (dos.Delete(path) == 0) {
          struct stat st {};
          std::size_t gone = 0;
          for (const fs::path& entry : fixture.everything) {
            if (lstat(entry.c_str(), &st) == 0) continue;
            const auto link = fixture.links_to_nothing.find(entry);
            if (link == fixture.links_to_nothing.end()) {
              std::fprintf(stderr, "fuzz_dos: Delete(\"%s\") removed %s\n", path.c_str(),
                           entry.c_str());
              std::abort();
            }
            if (symlink(link->second.c_str(), entry.c_str()) != 0) std::abort();
            ++gone;
          }
          if (gone != 1) std::abort();  // success, yet nothing or more than one gone
        }
        break;
      }
      case 4:
        dos.SetCurrentDrive(input.Byte() % 27);
        break;
      case 5: {
        const int drive = input.Byte() % 28;
        const pc::DosResult<std::string> dir = dos.CurrentDirectory(drive);
        if (dir.ok() && (dir.value.size() > 0 && dir.value[0] == '\\')) std::abort();
        break;
      }
      case 6:
        if (const auto host = dos.HostPath(input.Path())) {
          if (!InsideDrives(fixture, *host)) std::abort();
        }
        break;
      case 7:
        dos.Identify(input.Path());
        break;
    }
  }
  for (pc::FileHandle handle : open_handles) dos.Close(handle);
  return 0;
}
