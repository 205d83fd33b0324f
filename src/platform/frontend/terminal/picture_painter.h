// Draws an adapter frame in the terminal with libchafa: sixels, the kitty
// graphics protocol, or Unicode block symbols in two colours a cell.
#pragma once

#include <string>

#include "platform/adapter/adapter.h"
#include "platform/frontend/terminal/screen_painter.h"

namespace pc::terminal {

// How the terminal can show pixels.
enum class PictureProtocol { kSymbols, kSixels, kKitty };

// The part of the terminal a picture may take, from its top-left corner.
struct PictureArea {
  int columns = 80;
  int rows = 24;
  int cell_width_px = 10;   // a character cell's size in pixels, as the
  int cell_height_px = 20;  // terminal reports it (or an assumed font)
  int max_width_px = 0;     // the largest image the terminal draws, in
  int max_height_px = 0;    // pixels (0: no limit)
};

// Where a picture lands, in cells.
struct PicturePlacement {
  int column = 0;  // left edge, from 0 (centred across the area)
  int columns = 0;
  int rows = 0;
};

// Bounds on a picture, whatever size the terminal reports (it may report
// tens of thousands of cells, or cells of thousands of pixels). The largest
// PC frame is 720 x 480 pixels; these give every frame at least two terminal
// pixels (sixels, kitty) or one quadrant (symbols) per adapter pixel, and
// keep one picture's output within a few megabytes.
inline constexpr int kMaxPictureColumns = 480;  // symbols: 960 quadrants across
inline constexpr int kMaxPictureRows = 360;     // and 720 down
inline constexpr int kMaxCellWidthPx = 64;      // beyond any real font
inline constexpr int kMaxCellHeightPx = 128;
// A sixel image, drawn pixel for pixel.
inline constexpr int kMaxPictureWidthPx = 1920;
inline constexpr int kMaxPictureHeightPx = 1440;
// A kitty image covers its cells whatever its own size (the terminal scales
// it), so it is sent at most twice the largest frame each way.
inline constexpr int kMaxKittyWidthPx = 1440;
inline constexpr int kMaxKittyHeightPx = 960;

// `area` within the bounds above (a pixel limit of its own still holds).
PictureArea BoundedArea(PictureArea area, PictureProtocol protocol);

// The largest placement of a frame of aspect `aspect_x`:`aspect_y` (as a
// monitor showed it) inside `area`, in whole cells within its pixel limit;
// at least one cell each way. `area` is taken as it is: DrawPicture bounds
// it first.
PicturePlacement FitPicture(int aspect_x, int aspect_y, const PictureArea& area);

// Output that draws `frame` fitted into `area` within the bounds above
// (cursor moves included); empty for an empty frame.
std::string DrawPicture(const Frame& frame, PictureProtocol protocol, const PictureArea& area, ColourMode colours);

// Output that removes pictures of the kitty protocol from the screen.
inline constexpr const char* kKittyDeleteAll = "\x1b_Ga=d\x1b\\";

}  // namespace pc::terminal
