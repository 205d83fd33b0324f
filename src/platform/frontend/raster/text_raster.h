// The 80 x 25 text screen drawn as pixels, as the adapter's text mode
// showed it: 8 x 16 glyphs in the 16 PC colours and an underline cursor.
#pragma once

#include <array>
#include <cstdint>

#include "platform/adapter/adapter.h"
#include "platform/frontend/raster/psf_font.h"
#include "platform/pc/pc.h"

namespace pc::raster {

// 640 x 400: 80 columns of 8 pixels, 25 rows of 16.
inline constexpr int kTextWidth = kTextColumns * kGlyphWidth;
inline constexpr int kTextHeight = kTextRows * kGlyphHeight;

// The cursor covers these glyph rows (from 0), the underline the BIOS sets
// for an 8 x 16 cell.
inline constexpr int kCursorFirstRow = 13;
inline constexpr int kCursorLastRow = 14;

// Each half of the cursor's blink (shown, then hidden).
inline constexpr int kCursorBlinkMs = 250;

// RGB of text colour `index` (0-15); colour 6 is brown, not dark yellow.
std::array<std::uint8_t, 3> TextColour(int index);

// Draws `screen` into a 640 x 400 frame at 4:3: each cell's glyph in its
// foreground colour (attribute bits 3-0) over its background (bits 6-4),
// and, when `cursor_on` and the screen's cursor is visible, the underline
// at the hardware cursor in that cell's foreground colour.
void DrawTextScreen(const TextScreen& screen, const PcFont& font, bool cursor_on, Frame& frame);

// Draws one cell (`column`, `row` from 0) into a frame DrawTextScreen made,
// the cursor as DrawTextScreen would; this is how the cursor blinks.
void DrawTextCell(const TextScreen& screen, const PcFont& font, int column, int row, bool cursor_on,
                  Frame& frame);

}  // namespace pc::raster
