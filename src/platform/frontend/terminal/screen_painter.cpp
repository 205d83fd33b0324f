// Text screen drawing with a shadow copy of the terminal's cells.
#include "platform/frontend/terminal/screen_painter.h"

#include <algorithm>

namespace pc::terminal {
namespace {

void AppendCursorTo(int column, int row, std::string& out) {
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

// The PC's colour numbers are IRGB; ANSI numbers colours BGR (red = 1).
int AnsiIndex(int pc_colour) {
  return ((pc_colour & 4) ? 1 : 0) | ((pc_colour & 2) ? 2 : 0) | ((pc_colour & 1) ? 4 : 0);
}

}  // namespace

std::array<std::uint8_t, 3> PcColour(int index) {
  // The CGA/EGA text palette; colour 6 is brown, not dark yellow.
  static constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  }};
  return kPalette[static_cast<std::size_t>(index & 15)];
}

std::string AttributeSgr(std::uint8_t attribute, ColourMode mode) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  if (mode == ColourMode::kTrueColour) {
    auto fg = PcColour(foreground);
    auto bg = PcColour(background);
    return "\x1b[0;38;2;" + std::to_string(fg[0]) + ';' + std::to_string(fg[1]) + ';' + std::to_string(fg[2]) +
           ";48;2;" + std::to_string(bg[0]) + ';' + std::to_string(bg[1]) + ';' + std::to_string(bg[2]) + 'm';
  }
  const int fg_code = (foreground & 8) ? 90 + AnsiIndex(foreground) : 30 + AnsiIndex(foreground);
  return "\x1b[0;" + std::to_string(fg_code) + ';' + std::to_string(40 + AnsiIndex(background)) + 'm';
}

void ScreenPainter::Paint(const TextScreen& screen, std::string& out) {
  int term_column = -1;  // where the terminal's cursor is after our output
  int term_row = -1;
  int attribute = -1;  // colours last selected; -1: unknown
  bool hidden = false;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const Cell& cell = screen.At(column, row);
      Cell& old = shadow_[static_cast<std::size_t>(row * kTextColumns + column)];
      if (valid_ && old.character == cell.character && old.attribute == cell.attribute) continue;
      if (!hidden) {
        out += "\x1b[?25l";  // no cursor flicker while cells change
        hidden = true;
      }
      if (term_row != row || term_column != column) AppendCursorTo(column, row, out);
      if (attribute != (cell.attribute & 0x7F)) {
        attribute = cell.attribute & 0x7F;
        out += AttributeSgr(cell.attribute, mode_);
      }
      const char32_t glyph = Cp437ToUnicode(cell.character);
      out += glyph < 0x20 ? std::string(" ") : Utf8(glyph);  // a control code would act, not show
      old = cell;
      term_row = row;
      term_column = column + 1;
      // Writing the last column leaves the terminal's cursor pending at the
      // margin; its position is no longer to be trusted.
      if (term_column >= kTextColumns) term_row = -1;
    }
  }
  valid_ = true;
  if (hidden || attribute >= 0) out += "\x1b[0m";
  const int column = std::clamp(screen.cursor_column, 0, kTextColumns - 1);
  const int row = std::clamp(screen.cursor_row, 0, kTextRows - 1);
  AppendCursorTo(column, row, out);
  out += screen.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
}

}  // namespace pc::terminal
