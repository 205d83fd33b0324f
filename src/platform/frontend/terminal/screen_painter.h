// Draws the PC's text screen into the top-left 80 x 25 cells of a terminal,
// sending only the cells that changed since the last drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/pc.h"

namespace pc::terminal {

// How colours reach the terminal.
enum class ColourMode {
  kTrueColour,  // the PC palette exactly, as 24-bit SGR colours
  kAnsi16,      // the nearest of the sixteen ANSI colours
};

// RGB of one of the PC's sixteen text colours.
std::array<std::uint8_t, 3> PcColour(int index);

// SGR sequence selecting an attribute byte's colours (blink bit ignored).
std::string AttributeSgr(std::uint8_t attribute, ColourMode mode);

class ScreenPainter {
 public:
  explicit ScreenPainter(ColourMode mode) : mode_(mode) {}

  // Forgets what the terminal shows, so that the next Paint draws every cell.
  void Invalidate() { valid_ = false; }

  // Appends to `out` what turns the terminal into `screen`: changed cells,
  // then the cursor at the PC's cursor (shown or hidden as the PC's is).
  void Paint(const TextScreen& screen, std::string& out);

  ColourMode mode() const { return mode_; }

 private:
  ColourMode mode_ = ColourMode::kTrueColour;
  bool valid_ = false;
  std::array<Cell, kTextColumns * kTextRows> shadow_{};
};

}  // namespace pc::terminal
