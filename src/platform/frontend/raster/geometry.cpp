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
  for (int factor : {2, 1}) {
    const Size size{kBaseWindow.width * factor, kBaseWindow.height * factor};
    if (size.width <= usable.width && size.height + kTitleBarAllowance <= usable.height)
      return size;
  }
  const Rect fitted =
      PictureRect(kBaseWindow, 4, 3, Size{usable.width, usable.height - kTitleBarAllowance});
  return Size{std::max(fitted.width, 1), std::max(fitted.height, 1)};
}

}  // namespace pc::raster
