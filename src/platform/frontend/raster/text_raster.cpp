// Text cells to pixels.
#include "platform/frontend/raster/text_raster.h"

#include <cstring>

namespace pc::raster {

std::array<std::uint8_t, 3> TextColour(int index) {
  static constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  // Only the low four bits choose the entry, so any int lands in 0-15: 17 gives 1, and -1 gives
  // 15.
  return kPalette[static_cast<std::size_t>(index & 15)];
}

void DrawTextCell(const TextScreen& screen, const PcFont& font, int column, int row, bool cursor_on,
                  Frame& frame) {
  const std::size_t line_bytes = static_cast<std::size_t>(kTextWidth) * 3;
  const Cell& cell = screen.At(column, row);
  const auto foreground = TextColour(cell.attribute & 0x0F);
  // Bits 6-4 alone pick the background, which keeps it within the first eight colours; bit 7 plays
  // no part here.
  const auto background = TextColour((cell.attribute >> 4) & 0x07);
  const auto& glyph = font.glyphs[cell.character];
  const bool cursor = cursor_on && screen.cursor_visible && column == screen.cursor_column &&
                      row == screen.cursor_row;
  // The cell's top-left pixel, 3 bytes each and 1920 bytes a line. Column 2, row 1 starts at 16 ×
  // 1920 + 2 × 8 × 3 = 30768. Nothing is bounds-checked, so the frame must already be sized.
  std::uint8_t* out = frame.rgb.data() + static_cast<std::size_t>(row * kGlyphHeight) * line_bytes +
                      static_cast<std::size_t>(column * kGlyphWidth) * 3;
  for (int y = 0; y < kGlyphHeight; ++y, out += line_bytes) {
    std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
    // Setting every bit paints the cursor rows solid, in the cell's foreground colour.
    if (cursor && y >= kCursorFirstRow && y <= kCursorLastRow) bits = 0xFF;
    for (int x = 0; x < kGlyphWidth; ++x) {
      // Bit 7 is the leftmost pixel: x = 0 tests 0x80, and x = 7 tests 0x01.
      const auto& colour = (bits & (0x80 >> x)) ? foreground : background;
      std::memcpy(out + x * 3, colour.data(), 3);
    }
  }
}

void DrawTextScreen(const TextScreen& screen, const PcFont& font, bool cursor_on, Frame& frame) {
  frame.width = kTextWidth;
  frame.height = kTextHeight;
  frame.aspect_x = 4;
  frame.aspect_y = 3;
  // Sized before the loop because DrawTextCell writes through rgb.data(). The 80 × 25 cells then
  // overwrite every pixel, whatever the buffer held before.
  frame.rgb.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight * 3);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      DrawTextCell(screen, font, column, row, cursor_on, frame);
    }
  }
}

}  // namespace pc::raster
