// Scaling geometry of the window.
#include "platform/frontend/raster/geometry.h"

#include <algorithm>
#include <cstdlib>

namespace pc::raster {
namespace {

// `fitted` window pixels for `source` picture pixels: the nearest whole
// multiple of `source` instead, when it is within kSnapPercent and fits.
int Snap(int fitted, int source, int limit) {
  if (source <= 0) return fitted;
  const int factor = std::max(1, (fitted + source / 2) / source);
  const int whole = factor * source;
  if (whole <= limit && std::abs(whole - fitted) * 100 <= fitted * kSnapPercent) return whole;
  return fitted;
}

}  // namespace

Rect PictureRect(Size picture, int aspect_x, int aspect_y, Size output) {
  if (picture.width <= 0 || picture.height <= 0 || output.width <= 0 || output.height <= 0 ||
      aspect_x <= 0 || aspect_y <= 0) {
    return Rect{};
  }
  int width = output.width;
  int height = output.height;
  // 64-bit products: a window is small, but nothing here should overflow.
  if (static_cast<long long>(output.width) * aspect_y <=
      static_cast<long long>(output.height) * aspect_x) {
    height = static_cast<int>(static_cast<long long>(output.width) * aspect_y / aspect_x);
  } else {
    width = static_cast<int>(static_cast<long long>(output.height) * aspect_x / aspect_y);
  }
  width = Snap(width, picture.width, output.width);
  height = Snap(height, picture.height, output.height);
  return Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

Size StartWindowSize(Size usable) {
  const Size room{usable.width, usable.height - kTitleBarAllowance};
  const int steps = std::min(room.width / kWindowStep.width, room.height / kWindowStep.height);
  if (steps >= 1) return Size{steps * kWindowStep.width, steps * kWindowStep.height};
  const Rect fitted = PictureRect(kBaseWindow, 4, 3, room);
  return Size{std::max(fitted.width, 1), std::max(fitted.height, 1)};
}

Scaling SharpScaling(Size picture, int aspect_x, int aspect_y, Size output) {
  Scaling scaling;
  scaling.place = PictureRect(picture, aspect_x, aspect_y, output);
  scaling.prescaled = picture;
  if (scaling.place.width <= 0 || scaling.place.height <= 0) return scaling;
  const bool whole_x = scaling.place.width % picture.width == 0;
  const bool whole_y = scaling.place.height % picture.height == 0;
  if (whole_x && whole_y) return scaling;  // the renderer's nearest neighbour is exact
  // Rounded up: the linear step then only ever shrinks, by less than one
  // prescaled pixel in each output pixel.
  scaling.factor_x = (scaling.place.width + picture.width - 1) / picture.width;
  scaling.factor_y = (scaling.place.height + picture.height - 1) / picture.height;
  scaling.prescaled = Size{picture.width * scaling.factor_x, picture.height * scaling.factor_y};
  scaling.linear = true;
  return scaling;
}

}  // namespace pc::raster
