// The loader with display: any file, raw or compressed, on any adapter and
// heap, into any slot. A load either shows exactly the file's picture in its
// own mode and records the name, or changes neither the slot's name nor its
// buffers; a run-time error may end it (a short file, a full heap).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "reference_decoder.h"
#include "scratch.h"
#include "viewer/display/loader.h"
#include "viewer/screens/screen_modes.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/store/picture_store.h"

namespace {

constexpr const char* kScreenTypes[] = {"hercules", "cga", "ega", "vga", "mda"};
// File lengths that are TypeWords, so that a raw file is a picture.
constexpr std::size_t kRawLengths[] = {0, 16384, 32767, 38500, 38559, 38399, 16384 + 65536};
constexpr std::size_t kMaxCompressedRead = 50000;

struct Shown {
  zorivan::AdapterKind kind;
  pc::VideoMode mode;
  std::size_t bytes;  // copied to video memory
};

// What a good load of a file whose TypeWord is `type_word` shows.
bool Expect(std::uint16_t type_word, const std::string& screen_type, Shown& shown) {
  using zorivan::AdapterKind;
  switch (type_word) {
    case 16384:
      shown = {AdapterKind::kCga, pc::VideoMode::kCga, 16384};
      return true;
    case 32767:
      if (screen_type == "hercules") {
        shown = {AdapterKind::kHercules, pc::VideoMode::kHercules, 32767};
        return true;
      }
      if (screen_type == "ega" || screen_type == "vga") {
        shown = {AdapterKind::kEga, pc::VideoMode::kEga, 32767};
        return true;
      }
      return false;
    case 38500:
    case 38559:
    case 38399:
      shown = {AdapterKind::kVga, pc::VideoMode::kVga, type_word};
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string screen_type = kScreenTypes[data[0] % std::size(kScreenTypes)];
  const bool compressed = (data[0] / std::size(kScreenTypes)) % 2 != 0;
  const bool small_heap = (data[0] / std::size(kScreenTypes) / 2) % 4 == 0;
  const int slot = data[1] % 10 + 1;
  std::vector<std::uint8_t> file(data + 2, data + size);
  if (!compressed) {
    // A raw file is a picture by its length: pad it to one of them.
    const std::size_t length = kRawLengths[data[1] / 10 % std::size(kRawLengths)];
    if (length > file.size()) file.resize(length, 0);
  }

  const std::filesystem::path drive = fuzzing::ScratchDirectory() / "loader";
  std::filesystem::create_directories(drive);
  const std::string name = compressed ? "P.CMP" : "P.PIC";
  std::ofstream(drive / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  std::ostringstream out;
  auto machine =
      pc::MakeHeadlessMachine("", out, drive.string(), small_heap ? 90000 : pc::DefaultHeapBytes());
  zorivan::Viewer viewer(*machine, {});
  viewer.path_name = "C:\\";
  viewer.screen_type = screen_type;
  const std::string old_name = "C:\\OLD.PIC";
  viewer.Slot(slot).file_name = old_name;
  try {
    zorivan::AllocateLoadBuffer(viewer);
    zorivan::LoadPicture(viewer, name, slot);
  } catch (const pc::ProgramEnd& end) {
    // Only a short read (100) or a full heap (203) may end a load.
    if (!end.is_error || (end.exit_code != 100 && end.exit_code != 203)) std::abort();
    if (end.exit_code == 100 && !(compressed && file.size() < 2)) std::abort();
    return 0;
  }

  const zorivan::PictureSlot& loaded = viewer.Slot(slot);
  if (loaded.file_name == old_name) return 0;  // refused; nothing was shown
  if (loaded.file_name != "C:\\" + name || !viewer.status_message.empty()) std::abort();

  const std::uint16_t type_word = compressed ? static_cast<std::uint16_t>(file[0] | (file[1] << 8))
                                             : static_cast<std::uint16_t>(file.size());
  Shown shown{};
  if (!Expect(type_word, screen_type, shown)) std::abort();
  if (machine->adapter.mode() != shown.mode) std::abort();
  // The picture as it should be, then what video memory holds.
  std::vector<std::uint8_t> picture;
  if (compressed) {
    const std::size_t used = std::min<std::size_t>(file.size() % 65536, kMaxCompressedRead);
    picture =
        fuzzing::ReferenceDecode({file.begin(), file.begin() + static_cast<std::ptrdiff_t>(used)},
                                 zorivan::ScreenBytes(shown.kind));
  } else {
    picture.assign(file.begin(), file.end());
  }
  if (picture.size() < shown.bytes) std::abort();
  const std::span<std::uint8_t> video = machine->adapter.Segment(zorivan::VideoSegment(shown.kind));
  if (!std::equal(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(shown.bytes),
                  video.begin())) {
    std::abort();
  }
  return 0;
}
