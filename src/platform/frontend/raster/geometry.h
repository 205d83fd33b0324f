// Where the PC's display goes in the window: the monitor's aspect,
// letterboxed, at whole scale factors where they come close.
#pragma once

namespace pc::raster {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// A scale factor within this share of a whole number is taken as the whole
// number, so that every adapter pixel becomes the same number of window
// pixels (a one-pixel line keeps one thickness).
inline constexpr int kSnapPercent = 3;

// The rectangle of an output of `output` pixels that shows a picture of
// `picture` pixels at the aspect `aspect_x`:`aspect_y`: as large as fits,
// centred, each axis's factor snapped to a whole number when near one.
Rect PictureRect(Size picture, int aspect_x, int aspect_y, Size output);

// The PC display's own size at 1x: 640 x 480, the 4:3 of every mode.
inline constexpr Size kBaseWindow{640, 480};

// Height kept free for the title bar a desktop adds around the window.
inline constexpr int kTitleBarAllowance = 40;

// The window's first size on a screen whose usable area is `usable`: twice
// 640 x 480 where that fits with its title bar, else 640 x 480, else the
// largest 4:3 that fits.
Size StartWindowSize(Size usable);

}  // namespace pc::raster
