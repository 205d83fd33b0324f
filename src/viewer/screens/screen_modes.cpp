#include "viewer/screens/screen_modes.h"

#include <algorithm>
#include <cstring>

namespace zorivan {

namespace {

// Hercules I/O ports. The CRT controller's index and data registers sit at
// 0x3B6/0x3B7 on this card, not at the usual 0x3B4/0x3B5.
constexpr std::uint16_t kHerculesConfigPort = 0x3BF;
constexpr std::uint16_t kHerculesModePort = 0x3B8;
constexpr std::uint16_t kHerculesCrtcIndexPort = 0x3B6;
constexpr std::uint16_t kHerculesCrtcDataPort = 0x3B7;
// Configuration switch: graphics allowed, second 32 KiB page enabled.
constexpr std::uint8_t kHerculesAllowGraphics = 0x03;
// Mode control: text, screen blanked (while the CRTC is reprogrammed).
constexpr std::uint8_t kHerculesBlankText = 0x00;
// Mode control: graphics, screen on, display page 1.
constexpr std::uint8_t kHerculesGraphicsPage1 = 0x8A;

// BIOS video mode 3: 80 x 25 colour text.
constexpr std::uint8_t kBiosTextMode = 3;
// Palette registers of the clear (0) and the set (15) pixels of a 1-bit
// picture copied into all four EGA/VGA planes.
constexpr std::uint8_t kClearPixelRegister = 0;
constexpr std::uint8_t kSetPixelRegister = 15;

void EnterHercules(pc::Adapter& adapter) {
  adapter.OutPort(kHerculesConfigPort, kHerculesAllowGraphics);
  adapter.OutPort(kHerculesModePort, kHerculesBlankText);
  for (std::size_t i = 0; i < kHerculesCrtcTable.size(); ++i) {
    adapter.OutPort(kHerculesCrtcIndexPort, static_cast<std::uint8_t>(i));
    adapter.OutPort(kHerculesCrtcDataPort, kHerculesCrtcTable[i]);
  }
  adapter.OutPort(kHerculesModePort, kHerculesGraphicsPage1);
}

// The graphics library looks for its drivers in the configuration directory,
// the first command-line argument.
std::string DriverDirectory(const Viewer& viewer) {
  return viewer.arguments.empty() ? std::string() : viewer.arguments.front();
}

// Said when the graphics library could not load its driver: the program goes
// on in text mode, with GraphicsOn set as if the mode were on.
constexpr const char* kNoDriverMemory = "Not enough memory for the graphics driver";

bool IsLibraryMode(const std::string& name) {
  return name == "cga" || name == "ega" || name == "vga";
}

void EnterThroughLibrary(Viewer& viewer, pc::GraphDriver driver, bool set_colours) {
  if (!viewer.machine.adapter.GraphInit(driver, DriverDirectory(viewer), viewer.machine.heap)) {
    viewer.status_message = kNoDriverMemory;
  }
  if (set_colours) {
    SetPictureColours(viewer, viewer.foreground_colour, viewer.background_colour);
  }
  viewer.graphics_on = true;
}

}  // namespace

void EnterGraphicsMode(Viewer& viewer, const std::string& name) {
  if (viewer.graphics_on && viewer.current_graphics_mode == name) {
    // The mode counts as on, but its driver never loaded: every picture
    // meant for it is told so, not only the first.
    if (IsLibraryMode(name) && !viewer.machine.adapter.GraphInitialised()) {
      viewer.status_message = kNoDriverMemory;
    }
    return;
  }
  LeaveGraphicsMode(viewer);

  if (name == "hercules") {
    EnterHercules(viewer.machine.adapter);
    viewer.graphics_on = true;
  } else if (name == "cga") {
    EnterThroughLibrary(viewer, pc::GraphDriver::kCga, false);
  } else if (name == "ega") {
    EnterThroughLibrary(viewer, pc::GraphDriver::kEga, true);
  } else if (name == "vga") {
    EnterThroughLibrary(viewer, pc::GraphDriver::kVga, true);
  }
  viewer.current_graphics_mode = name.substr(0, kMaxString);
  if (viewer.graphics_on) viewer.machine.Present();
}

void LeaveGraphicsMode(Viewer& viewer) {
  if (!viewer.graphics_on) return;
  pc::Adapter& adapter = viewer.machine.adapter;
  // Goes by the machine's adapter, not by the mode that is on: a Hercules
  // card has no library driver to restore the text mode with.
  if (viewer.screen_type == "hercules") {
    adapter.BiosSetMode(kBiosTextMode);
  } else {
    adapter.GraphRestoreCrtMode();
  }
  viewer.graphics_on = false;
  viewer.list_outdated = true;
  adapter.GraphClose(viewer.machine.heap);
  viewer.machine.Present();
}

void SetPictureColours(Viewer& viewer, std::uint8_t foreground, std::uint8_t background) {
  pc::Adapter& adapter = viewer.machine.adapter;
  adapter.BiosSetPaletteRegister(kClearPixelRegister, background);
  adapter.BiosSetPaletteRegister(kSetPixelRegister, foreground);
}

std::uint16_t VideoSegment(AdapterKind kind) {
  return (kind == AdapterKind::kHercules || kind == AdapterKind::kCga) ? pc::kSegmentB800
                                                                       : pc::kSegmentA000;
}

void CopyToVideo(Viewer& viewer, AdapterKind kind, std::span<const std::uint8_t> buffer,
                 std::size_t count) {
  std::span<std::uint8_t> video = viewer.machine.adapter.Segment(VideoSegment(kind));
  // Never past the end of either side, whatever count a caller asks for.
  const std::size_t bytes = std::min({count, buffer.size(), video.size()});
  if (bytes > 0) std::memcpy(video.data(), buffer.data(), bytes);
  viewer.machine.Present();
}

}  // namespace zorivan
