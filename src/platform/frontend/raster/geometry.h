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

// Window sizes go in steps of an eighth of 640 x 480, so that every size is
// exactly 4:3 and reads as a plain scale (960 x 720 is 1.5 times).
inline constexpr Size kWindowStep{80, 60};

// The window's first size on a screen whose usable area is `usable`: the
// largest 4:3 size in whole steps that fits with its title bar (960 x 720 on
// a 1024 x 768 screen); on a screen too small for one step, the largest 4:3
// that fits.
Size StartWindowSize(Size usable);

// How a picture is scaled into its place in the output so that every
// adapter pixel keeps an even size: at a whole-number scale, nearest
// neighbour, pixel-exact; otherwise a whole-number nearest-neighbour
// prescale to at least the place's size on each axis, then linear
// filtering down to the place (a pixel's edges blend over at most one
// output pixel, its strokes stay even).
struct Scaling {
  Rect place;        // where the picture goes in the output (PictureRect)
  int factor_x = 1;  // whole-number prescale of each axis
  int factor_y = 1;
  Size prescaled;       // the picture's size after the prescale
  bool linear = false;  // the prescaled picture goes to `place` filtered linearly
  bool operator==(const Scaling&) const = default;
};

// The scaling of a `picture` at the aspect `aspect_x`:`aspect_y` in an
// output of `output` pixels; an empty place when nothing can be shown.
Scaling SharpScaling(Size picture, int aspect_x, int aspect_y, Size output);

}  // namespace pc::raster
