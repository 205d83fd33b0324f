// Text cells as pixels: glyphs, colours and the cursor.
#include "platform/frontend/raster/text_raster.h"

#include <gtest/gtest.h>

namespace pc::raster {
namespace {

// A font whose glyph N has row y set to N ^ y, so every pixel is known.
PcFont PatternFont() {
  // Within a glyph every row differs, and at a given row every glyph differs. For example, 'A'
  // (65) row 3 holds 65 ^ 3 = 66, so a swapped glyph or row shows up in the pixel checks.
  PcFont font;
  for (int c = 0; c < 256; ++c) {
    for (int y = 0; y < kGlyphHeight; ++y)
      font.glyphs[static_cast<std::size_t>(c)][static_cast<std::size_t>(y)] =
          static_cast<std::uint8_t>(c ^ y);
  }
  return font;
}

std::array<std::uint8_t, 3> Pixel(const Frame& frame, int x, int y) {
  // There are three bytes per pixel in rows of frame.width pixels, so in a 640-wide frame x 1, y 2
  // starts at (2 * 640 + 1) * 3 = 3843.
  const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 3;
  return {frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
}

TEST(TextRasterTest, Palette_SixteenPcColours) {
  EXPECT_EQ(TextColour(0), (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(TextColour(1), (std::array<std::uint8_t, 3>{0, 0, 0xAA}));
  EXPECT_EQ(TextColour(6), (std::array<std::uint8_t, 3>{0xAA, 0x55, 0}));  // brown
  EXPECT_EQ(TextColour(7), (std::array<std::uint8_t, 3>{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(TextColour(8), (std::array<std::uint8_t, 3>{0x55, 0x55, 0x55}));
  EXPECT_EQ(TextColour(14), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(TextColour(15), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
}

TEST(TextRasterTest, Cells_EveryPixelFromGlyphAndAttribute) {
  const PcFont font = PatternFont();
  TextScreen screen;
  // Every cell first gets 0x1E, and the cursor is hidden so no underline enters the pixel checks
  // below.
  screen.Clear(0x1E);
  screen.cursor_visible = false;
  struct Placed {
    int column, row;
    Cell cell;
  };
  const Placed placed[] = {
      {0, 0, {'A', 0x1E}},    // yellow on blue
      {79, 0, {0xDB, 0x70}},  // black on grey
      {0, 24, {0xB3, 0x4F}},  // white on red
      {79, 24, {0, 0x07}},    // the empty cell
      {40, 12, {'x', 0xF1}},  // bit 7 (blink) does not change the background
  };
  for (const Placed& p : placed) screen.At(p.column, p.row) = p.cell;
  Frame frame;
  DrawTextScreen(screen, font, true, frame);
  // 80 columns of 8 pixels and 25 rows of 16 give 640 x 400, and the aspect check accepts any pair
  // in the ratio 4:3.
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 400);
  EXPECT_EQ(frame.aspect_x * 3, frame.aspect_y * 4);
  for (const Placed& p : placed) {
    const auto fg = TextColour(p.cell.attribute & 15);
    // Only three background bits count, so 0xF1 gives foreground 1 and background (0xF1 >> 4) & 7
    // = 7, with the blink bit ignored.
    const auto bg = TextColour((p.cell.attribute >> 4) & 7);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Bit 7 of a glyph row is the leftmost pixel, so row value 66 inks pixels 1 and 6.
        const bool ink =
            (font.glyphs[p.cell.character][static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
        ASSERT_EQ(Pixel(frame, p.column * 8 + x, p.row * 16 + y), ink ? fg : bg)
            << p.column << "," << p.row << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(TextRasterTest, Cursor_UnderlineInForegroundOnlyWhenOnAndVisible) {
  const PcFont font = PatternFont();
  TextScreen screen;
  screen.Clear(0x1E);
  // Attribute 0x1F makes the cursor cell's foreground colour 15, which the underline must take.
  screen.At(5, 17) = Cell{' ', 0x1F};
  screen.cursor_column = 5;
  screen.cursor_row = 17;
  Frame on, off, hidden;
  DrawTextScreen(screen, font, true, on);
  DrawTextScreen(screen, font, false, off);
  screen.cursor_visible = false;
  DrawTextScreen(screen, font, true, hidden);
  EXPECT_EQ(off.rgb, hidden.rgb);
  int differing = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (Pixel(on, x, y) == Pixel(off, x, y)) continue;
      ++differing;
      EXPECT_EQ(x / 8, 5);
      EXPECT_EQ(y / 16, 17);
      EXPECT_GE(y % 16, kCursorFirstRow);
      EXPECT_LE(y % 16, kCursorLastRow);
    }
  }
  // Column 5 spans x 40 to 47. The space glyph here is 32 ^ y rather than blank, so all eight
  // pixels being colour 15 shows the underline paints its whole rows, background pixels included.
  for (int y = 17 * 16 + kCursorFirstRow; y <= 17 * 16 + kCursorLastRow; ++y) {
    for (int x = 40; x < 48; ++x) EXPECT_EQ(Pixel(on, x, y), TextColour(15));
  }
  // Without this, a cursor that drew nothing would pass the loop above.
  EXPECT_GT(differing, 0);
}

TEST(TextRasterTest, DrawTextCell_MatchesWholeScreenDrawing) {
  const PcFont font = PatternFont();
  TextScreen screen;
  screen.Clear(0x17);
  screen.At(3, 4) = Cell{'Q', 0x2C};
  screen.cursor_column = 3;
  screen.cursor_row = 4;
  Frame whole_on, blinked;
  DrawTextScreen(screen, font, true, whole_on);
  DrawTextScreen(screen, font, false, blinked);
  // Redrawing only cell 3,4 with the cursor on must match a whole-screen draw byte for byte, so
  // this call repaints that cell fully and changes no other pixel.
  DrawTextCell(screen, font, 3, 4, true, blinked);
  EXPECT_EQ(blinked.rgb, whole_on.rgb);
}

}  // namespace
}  // namespace pc::raster
