// Text dumps of the emulated display.
#include "platform/frontend/headless/screen_output.h"

#include <string>

namespace pc {

std::string DumpText(const Machine& machine) {
  std::string text;
  for (int row = 0; row < kTextRows; ++row) {
    text += machine.screen.RowText(row);
    text += '\n';
  }
  text += "-- mode=";
  text += VideoModeName(machine.adapter.mode());
  // Cursor position is stored from 0 and printed from 1, so column 0 on row 24 prints
  // "cursor=1,25".
  text += " cursor=" + std::to_string(machine.screen.cursor_column + 1) + "," +
          std::to_string(machine.screen.cursor_row + 1) + "\n";
  return text;
}

std::string ColoursText(const Machine& machine) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Each row takes two hex characters per cell plus one newline, so a single allocation holds the
  // whole text.
  text.reserve(static_cast<std::size_t>(kTextRows) * (kTextColumns * 2 + 1));
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint8_t attribute = machine.screen.At(column, row).attribute;
      // High nibble first, so attribute 0x1F is written as "1f".
      text += kHex[attribute >> 4];
      text += kHex[attribute & 0x0F];
    }
    text += '\n';
  }
  return text;
}

}  // namespace pc
