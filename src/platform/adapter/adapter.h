// The graphics adapter: video memory, modes, port writes, BIOS video services
// and the graphics library with its built-in drivers; a record of all of it
// for tests; and rendering of the display to an RGB frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc {

class Heap;

enum class VideoMode { kText, kHercules, kCga, kEga, kVga };
const char* VideoModeName(VideoMode mode);  // "text", "hercules", "cga", "ega", "vga"

// Video segments the programs write.
inline constexpr std::uint16_t kSegmentB800 = 0xB800;  // 32 KiB: Hercules page 1, CGA
inline constexpr std::uint16_t kSegmentA000 = 0xA000;  // 64 KiB: EGA/VGA (all planes at once)

// How a graphics mode lays its one-bit pixels out in its segment: lines of
// width_px / 8 bytes, the most significant bit leftmost; `interleave` banks of
// `bank_bytes` each, line y in bank y mod interleave.
struct ModeGeometry {
  int width_px = 0;            // visible pixels a line
  int height_px = 0;           // visible lines
  int interleave = 1;          // banks the lines are dealt over
  std::size_t bank_bytes = 0;  // distance between banks
};
// The geometry of a graphics mode (all zero for text).
ModeGeometry GeometryOf(VideoMode mode);
// Offset in the video segment of the first byte of line `y`.
std::size_t LineOffset(const ModeGeometry& geometry, int y);
// Most events the adapter keeps: a slide show switching modes every frame
// would otherwise grow the record without limit. When the record is full the
// older half is dropped, so it always holds at least the last half of this.
inline constexpr std::size_t kAdapterEventLimit = 4096;

// Drivers of the graphics library.
enum class GraphDriver { kCga, kEga, kVga };

// What the program did to the hardware, in order.
struct AdapterEvent {
  enum class Kind {
    kPortWrite,        // port, value
    kBiosSetMode,      // value = mode
    kBiosSetPalette,   // port = register, value = palette value
    kGraphInit,        // driver, text = driver directory
    kGraphRestoreCrt,  // graphics library restores the text mode
    kGraphClose,       // graphics library shut down
  };
  Kind kind = Kind::kPortWrite;
  std::uint16_t port = 0;
  std::uint8_t value = 0;
  GraphDriver driver = GraphDriver::kCga;
  std::string text;
  bool operator==(const AdapterEvent&) const = default;
};

// One rendered picture: RGB triples, one pixel per adapter pixel, and the
// aspect a monitor showed it at.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
  int aspect_x = 4;
  int aspect_y = 3;
};

class Adapter {
 public:
  Adapter();

  // Processor access to video memory: segment 0xB800 (32 KiB) or 0xA000 (64 KiB).
  std::span<std::uint8_t> Segment(std::uint16_t segment);

  // Port output; Hercules mode control 0x8A on port 0x3B8 (after the
  // configuration switch allowed graphics) turns Hercules graphics on.
  void OutPort(std::uint16_t port, std::uint8_t value);
  // INT 10h AH=00h: mode 3 (and 2, 7) is text; 6, 0x10 and 0x12 are the
  // CGA, EGA and VGA graphics modes and clear their memory unless bit 7 is
  // set; other modes change nothing. A mode set loads the default palette.
  void BiosSetMode(std::uint8_t mode);
  // INT 10h AX=1000h: palette register `reg` (0-15) := 6-bit rgbRGB `value`.
  void BiosSetPaletteRegister(std::uint8_t reg, std::uint8_t value);

  // The graphics library. Initialise takes the driver's memory from `heap`,
  // clears the mode's video memory as the BIOS mode set does, and loads the
  // default palette. A second initialise replaces the driver rather than
  // loading another. False, with no mode entered and nothing changed but
  // an earlier driver released, when the driver does not fit in the heap.
  bool GraphInit(GraphDriver driver, const std::string& driver_directory, Heap& heap);
  // Back to the 80 x 25 text mode (the mode every program starts in).
  void GraphRestoreCrtMode();
  // Shuts down, returning the driver memory to the heap and leaving a
  // library graphics mode for text; nothing when the library is not
  // initialised. Every call is recorded.
  void GraphClose(Heap& heap);
  // Whether the graphics library holds a driver.
  bool GraphInitialised() const;

  // The mode on display.
  VideoMode mode() const { return mode_; }
  // False while the Hercules mode control has the screen blanked (bit 3
  // clear); a BIOS or library mode set turns the screen on again.
  bool DisplayEnabled() const { return display_enabled_; }
  // Palette register `reg` (0-15), a 6-bit rgbRGB value.
  std::uint8_t PaletteRegister(int reg) const { return palette_[reg & 15]; }

  // What was recorded since the last ClearEvents, oldest first: everything,
  // or at least the last kAdapterEventLimit / 2 events once more happened.
  const std::vector<AdapterEvent>& events() const { return events_; }
  void ClearEvents() { events_.clear(); }

  // The current graphics display as a frame (empty frame in text mode).
  Frame Render() const;

  // RGB of a 6-bit EGA palette value (rgbRGB: bit 5/4/3 low intensity r/g/b,
  // bit 2/1/0 high intensity R/G/B).
  static std::array<std::uint8_t, 3> EgaColour(std::uint8_t value);

 private:
  std::vector<std::uint8_t> b800_;
  std::vector<std::uint8_t> a000_;
  VideoMode mode_ = VideoMode::kText;
  std::array<std::uint8_t, 16> palette_{};
  std::uint8_t hercules_config_ = 0;  // last value written to port 0x3BF
  bool hercules_page1_ = false;       // Hercules shows its second 32 KiB (B800)
  bool display_enabled_ = true;
  bool graph_initialised_ = false;
  std::span<std::uint8_t> driver_memory_;  // the heap block the driver holds
  std::vector<AdapterEvent> events_;       // at most kAdapterEventLimit

  void Record(AdapterEvent event);
};

}  // namespace pc
