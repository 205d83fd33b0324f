#include "integration/image/shown_picture.h"

#include <algorithm>

namespace integration {

namespace {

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

}  // namespace

ShownPicture ShowPicture(std::span<const std::uint8_t> picture, std::size_t shown_bytes,
                         zorivan::AdapterKind kind, std::uint8_t background,
                         std::uint8_t foreground) {
  using zorivan::AdapterKind;
  pc::Adapter adapter;
  ShownPicture shown;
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
      adapter.BiosSetPaletteRegister(kClearRegister, background);
      adapter.BiosSetPaletteRegister(kSetRegister, foreground);
      shown.clear = pc::Adapter::EgaColour(adapter.PaletteRegister(kClearRegister));
      shown.set = pc::Adapter::EgaColour(adapter.PaletteRegister(kSetRegister));
      break;
  }
  std::span<std::uint8_t> video = adapter.Segment(segment);
  const std::size_t count = std::min({shown_bytes, picture.size(), video.size()});
  std::copy_n(picture.begin(), count, video.begin());
  shown.frame = adapter.Render();
  return shown;
}

}  // namespace integration
