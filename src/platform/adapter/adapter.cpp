#include "platform/adapter/adapter.h"

#include <algorithm>
#include <utility>

#include "platform/heap/heap.h"

namespace pc {

namespace {

constexpr std::size_t kB800Bytes = 32 * 1024;
constexpr std::size_t kA000Bytes = 64 * 1024;
// The CGA 640 x 200 mode uses the first 16 KiB of B800; its mode set clears
// only those.
constexpr std::size_t kCgaBytes = 16 * 1024;

// Hercules ports.
constexpr std::uint16_t kHerculesModeControl = 0x3B8;
constexpr std::uint16_t kHerculesConfig = 0x3BF;
// Configuration switch bits: graphics allowed, second 32 KiB page enabled.
constexpr std::uint8_t kConfigAllowGraphics = 0x01;
constexpr std::uint8_t kConfigEnablePage1 = 0x02;
// Mode control bits: graphics, video enabled, display page 1.
constexpr std::uint8_t kControlGraphics = 0x02;
constexpr std::uint8_t kControlVideoOn = 0x08;
constexpr std::uint8_t kControlPage1 = 0x80;

// The palette a mode set loads: the sixteen colours of the text attributes,
// with brown (20) in place of dark yellow and the bright colours at 56-63.
constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                          56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

const char* VideoModeName(VideoMode mode) {
  switch (mode) {
    case VideoMode::kText:
      return "text";
    case VideoMode::kHercules:
      return "hercules";
    case VideoMode::kCga:
      return "cga";
    case VideoMode::kEga:
      return "ega";
    case VideoMode::kVga:
      return "vga";
  }
  return "text";
}

Adapter::Adapter() : b800_(kB800Bytes), a000_(kA000Bytes), palette_(kDefaultPalette) {}

void Adapter::Record(AdapterEvent event) {
  // Dropping half at once keeps the cost of a record constant on average.
  if (events_.size() >= kAdapterEventLimit) {
    events_.erase(events_.begin(), events_.begin() + kAdapterEventLimit / 2);
  }
  events_.push_back(std::move(event));
}

std::span<std::uint8_t> Adapter::Segment(std::uint16_t segment) {
  if (segment == kSegmentB800) return b800_;
  if (segment == kSegmentA000) return a000_;
  return {};
}

void Adapter::OutPort(std::uint16_t port, std::uint8_t value) {
  Record({AdapterEvent::Kind::kPortWrite, port, value, GraphDriver::kCga, {}});
  if (port == kHerculesConfig) {
    hercules_config_ = value;
  } else if (port == kHerculesModeControl) {
    // Graphics only once the configuration switch allows it; page 1 only
    // once it is enabled there too.
    bool graphics = (value & kControlGraphics) && (hercules_config_ & kConfigAllowGraphics);
    mode_ = graphics ? VideoMode::kHercules : VideoMode::kText;
    hercules_page1_ = (value & kControlPage1) && (hercules_config_ & kConfigEnablePage1);
    display_enabled_ = (value & kControlVideoOn) != 0;
  }
  // The CRT controller (0x3B6/0x3B7) only shapes the timing of the picture;
  // the layout rendered is fixed, so its writes are recorded and no more.
}

void Adapter::BiosSetMode(std::uint8_t mode) {
  Record({AdapterEvent::Kind::kBiosSetMode, 0, mode, GraphDriver::kCga, {}});
  bool keep_memory = (mode & 0x80) != 0;  // bit 7: set the mode without clearing
  switch (mode & 0x7F) {
    case 2:
    case 3:
    case 7:
      mode_ = VideoMode::kText;
      break;
    case 6:  // 640 x 200, two colours
      mode_ = VideoMode::kCga;
      if (!keep_memory) std::fill_n(b800_.begin(), kCgaBytes, 0);
      break;
    case 0x10:  // 640 x 350, sixteen colours
      mode_ = VideoMode::kEga;
      if (!keep_memory) std::fill(a000_.begin(), a000_.end(), 0);
      break;
    case 0x12:  // 640 x 480, sixteen colours
      mode_ = VideoMode::kVga;
      if (!keep_memory) std::fill(a000_.begin(), a000_.end(), 0);
      break;
    default:
      return;  // a mode this adapter does not offer changes nothing
  }
  palette_ = kDefaultPalette;
  display_enabled_ = true;
  hercules_page1_ = false;
}

void Adapter::BiosSetPaletteRegister(std::uint8_t reg, std::uint8_t value) {
  Record({AdapterEvent::Kind::kBiosSetPalette, reg, value, GraphDriver::kCga, {}});
  // The attribute controller has sixteen 6-bit palette registers; the BIOS
  // ignores a register number beyond them.
  if (reg < palette_.size()) palette_[reg] = value & 0x3F;
}

bool Adapter::GraphInit(GraphDriver driver, const std::string& driver_directory, Heap& heap) {
  Record({AdapterEvent::Kind::kGraphInit, 0, 0, driver, driver_directory});
  // Initialising again replaces the driver in memory rather than loading a
  // second copy beside it.
  if (graph_initialised_) {
    heap.Free(driver_memory_);
    driver_memory_ = {};
    graph_initialised_ = false;
  }
  // The driver is loaded into heap memory. When it does not fit, the library
  // reports it to the caller and leaves the screen and memory as they are.
  if (heap.LargestFreeBlock() < kGraphicsDriverBytes) return false;
  driver_memory_ = heap.Allocate(kGraphicsDriverBytes);
  graph_initialised_ = true;
  switch (driver) {
    case GraphDriver::kCga:
      mode_ = VideoMode::kCga;
      std::fill_n(b800_.begin(), kCgaBytes, 0);
      break;
    case GraphDriver::kEga:
      mode_ = VideoMode::kEga;
      std::fill(a000_.begin(), a000_.end(), 0);
      break;
    case GraphDriver::kVga:
      mode_ = VideoMode::kVga;
      std::fill(a000_.begin(), a000_.end(), 0);
      break;
  }
  palette_ = kDefaultPalette;
  display_enabled_ = true;
  hercules_page1_ = false;
  return true;
}

void Adapter::GraphRestoreCrtMode() {
  Record({AdapterEvent::Kind::kGraphRestoreCrt, 0, 0, GraphDriver::kCga, {}});
  // The programs only ever started from the 80 x 25 text mode, so that is
  // the mode restored, whatever mode is on.
  mode_ = VideoMode::kText;
  display_enabled_ = true;
}

void Adapter::GraphClose(Heap& heap) {
  Record({AdapterEvent::Kind::kGraphClose, 0, 0, GraphDriver::kCga, {}});
  if (!graph_initialised_) return;
  heap.Free(driver_memory_);
  driver_memory_ = {};
  graph_initialised_ = false;
  // Shutting the library down leaves its graphics mode for the text mode.
  if (mode_ == VideoMode::kCga || mode_ == VideoMode::kEga || mode_ == VideoMode::kVga) {
    mode_ = VideoMode::kText;
    display_enabled_ = true;
  }
}

bool Adapter::GraphInitialised() const { return graph_initialised_; }

}  // namespace pc
