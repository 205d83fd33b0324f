#include "integration/image/traz_image.h"

#include <algorithm>
#include <optional>

#include "picture/adapter_kind.h"
#include "picture/picture_format.h"
#include "platform/adapter/adapter.h"

namespace integration {

namespace {

using zorivan::AdapterKind;

constexpr std::size_t kTypeWordBytes = 2;
constexpr std::size_t kWordModulo = 65536;

// Hercules entry by ports: configuration switch (graphics, page 1), then mode
// control (graphics, screen on, page 1 shown).
constexpr std::uint16_t kHerculesConfigPort = 0x3BF;
constexpr std::uint16_t kHerculesModePort = 0x3B8;
constexpr std::uint8_t kHerculesConfigFull = 0x03;
constexpr std::uint8_t kHerculesGraphicsPage1 = 0x8A;
// BIOS modes of the CGA 640 x 200, EGA 640 x 350 and VGA 640 x 480 pictures.
constexpr std::uint8_t kBiosModeCga = 0x06;
constexpr std::uint8_t kBiosModeEga = 0x10;
constexpr std::uint8_t kBiosModeVga = 0x12;
// Palette registers of clear and set pixels of EGA/VGA pictures.
constexpr std::uint8_t kClearRegister = 0;
constexpr std::uint8_t kSetRegister = 15;

std::optional<AdapterKind> KindOf(const std::string& type, const MachineConfig& machine) {
  if (type == "cga") return AdapterKind::kCga;
  if (type == "vga") return AdapterKind::kVga;
  if (type == "herc_ega") {
    return machine.screen_type == "hercules" ? AdapterKind::kHercules : AdapterKind::kEga;
  }
  return std::nullopt;
}

// What the adapter shows once the loader has put the first `shown_bytes` of
// `picture` on a freshly entered mode of `kind`.
pc::Frame Render(std::span<const std::uint8_t> picture, std::size_t shown_bytes,
                 AdapterKind kind, const MachineConfig& machine) {
  pc::Adapter adapter;
  std::uint16_t segment = pc::kSegmentA000;
  switch (kind) {
    case AdapterKind::kHercules:
      adapter.OutPort(kHerculesConfigPort, kHerculesConfigFull);
      adapter.OutPort(kHerculesModePort, kHerculesGraphicsPage1);
      segment = pc::kSegmentB800;
      break;
    case AdapterKind::kCga:
      adapter.BiosSetMode(kBiosModeCga);
      segment = pc::kSegmentB800;
      break;
    case AdapterKind::kEga:
    case AdapterKind::kVga:
      adapter.BiosSetMode(kind == AdapterKind::kEga ? kBiosModeEga : kBiosModeVga);
      adapter.BiosSetPaletteRegister(kClearRegister, machine.background);
      adapter.BiosSetPaletteRegister(kSetRegister, machine.foreground);
      break;
  }
  std::span<std::uint8_t> video = adapter.Segment(segment);
  const std::size_t count = std::min({shown_bytes, picture.size(), video.size()});
  std::copy_n(picture.begin(), count, video.begin());
  return adapter.Render();
}

}  // namespace

bool LooksLikeCompressedPicture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kTypeWordBytes || bytes.size() > kLongestCompressedBytes) return false;
  if (!zorivan::ClassifyTypeWord(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)))) {
    return false;
  }
  std::size_t position = kTypeWordBytes;
  while (position + 2 <= bytes.size()) position += 2 + bytes[position + 1];
  return position == bytes.size();
}

bool DecodeTrazImage(std::span<const std::uint8_t> bytes, TrazForm form,
                     const MachineConfig& machine, TrazImage& image, std::string& error) {
  if (bytes.size() > LongestFileBytes(form)) {
    error = "longer than any TRAZ picture (" + std::to_string(bytes.size()) + " bytes, at most " +
            std::to_string(LongestFileBytes(form)) + ")";
    return false;
  }
  std::uint16_t type_word = static_cast<std::uint16_t>(bytes.size() % kWordModulo);
  if (form == TrazForm::kCompressed) {
    if (bytes.size() < kTypeWordBytes) {
      error = "too short for a compressed TRAZ picture (" + std::to_string(bytes.size()) +
              " bytes, its TypeWord alone is 2)";
      return false;
    }
    type_word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  const std::optional<std::string> type = zorivan::ClassifyTypeWord(type_word);
  const std::optional<AdapterKind> kind = type ? KindOf(*type, machine) : std::nullopt;
  if (!kind) {
    error = form == TrazForm::kRaw
                ? "not a raw TRAZ picture: its length, " + std::to_string(bytes.size()) +
                      " bytes, is none of 16384, 32767, 38399, 38500, 38559"
                : "not a compressed TRAZ picture: its TypeWord " + std::to_string(type_word) +
                      " is none of 16384, 32767, 38399, 38500, 38559";
    return false;
  }

  const std::size_t size = static_cast<std::size_t>(zorivan::ScreenBytes(*kind));
  std::vector<std::uint8_t> picture(size, 0);
  if (form == TrazForm::kCompressed) {
    // The viewer reads no more than this of a compressed file.
    const std::size_t counted = std::min(bytes.size(), zorivan::kMaxCompressedRead);
    zorivan::DecodeCompressed(bytes.first(counted), static_cast<std::int32_t>(size), picture);
  } else {
    std::copy_n(bytes.begin(), std::min(bytes.size(), size), picture.begin());
  }
  // A vga file says by its TypeWord how many of its bytes are picture.
  const std::size_t shown_bytes = *kind == AdapterKind::kVga ? type_word : size;
  pc::Frame frame = Render(picture, shown_bytes, *kind, machine);
  image.width = frame.width;
  image.height = frame.height;
  image.rgb = std::move(frame.rgb);
  return true;
}

}  // namespace integration
