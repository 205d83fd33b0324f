// Sharp scaling on the processor: separable, one row at a time, on whole
// pixels packed as RGBA words (two channels at once in each 32-bit multiply).
#include "platform/frontend/raster/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace pc::raster {
namespace {

// Linear weights in 1/256ths.
constexpr std::uint32_t kOne = 256;

// Where one output pixel of an axis takes its value: picture pixels `first`
// and `second`, `weight` / kOne of it from `second`.
struct Tap {
  int first = 0;
  int second = 0;
  std::uint32_t weight = 0;
};

// The taps of an axis of `size` picture pixels in `length` output pixels,
// prescaled by `factor` when `linear`, else a whole multiple.
std::vector<Tap> AxisTaps(int size, int length, int factor, bool linear) {
  std::vector<Tap> taps(static_cast<std::size_t>(length));
  if (!linear) {
    const int block = std::max(1, length / size);
    for (int o = 0; o < length; ++o) taps[o].first = taps[o].second = std::min(o / block, size - 1);
    return taps;
  }
  const int prescaled = size * factor;
  const double step = static_cast<double>(prescaled) / length;
  for (int o = 0; o < length; ++o) {
    // The output pixel's centre in prescaled pixels, less half a pixel: the
    // prescaled pixel at or before it and the one after, as a renderer's
    // linear filter takes them.
    const double at = std::clamp((o + 0.5) * step - 0.5, 0.0, prescaled - 1.0);
    const int before = static_cast<int>(at);
    const int after = std::min(before + 1, prescaled - 1);
    Tap& tap = taps[o];
    tap.first = before / factor;
    tap.second = after / factor;
    if (tap.first != tap.second) {
      tap.weight = static_cast<std::uint32_t>(std::lround((at - before) * kOne));
    }
    if (tap.weight == kOne) {
      tap.first = tap.second;
      tap.weight = 0;
    }
    if (tap.weight == 0) tap.second = tap.first;
  }
  return taps;
}

// The frame pixel at `at` (3 bytes) as an RGBA word, opaque.
std::uint32_t Load(const std::uint8_t* at) {
  const std::uint8_t rgba[4] = {at[0], at[1], at[2], 255};
  std::uint32_t pixel;
  std::memcpy(&pixel, rgba, sizeof pixel);
  return pixel;
}

// `a` and `b` mixed, `weight` / kOne of `b`, each channel rounded.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = kOne - weight;
  const std::uint32_t even =
      (((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8) & 0x00ff00ffu;
  const std::uint32_t odd =
      (((a >> 8) & 0x00ff00ffu) * keep + ((b >> 8) & 0x00ff00ffu) * weight + 0x00800080u) &
      0xff00ff00u;
  return even | odd;
}

// Frame row `row` scaled across into `out`.
void ScaleRow(const std::uint8_t* row, const std::vector<Tap>& taps, std::uint32_t* out) {
  for (std::size_t o = 0; o < taps.size(); ++o) {
    const Tap& tap = taps[o];
    const std::uint32_t first = Load(row + tap.first * 3);
    if (tap.weight == 0) {
      out[o] = first;
      continue;
    }
    // A plot is mostly areas of one colour: most neighbours are equal.
    const std::uint32_t second = Load(row + tap.second * 3);
    out[o] = first == second ? first : Mix(first, second, tap.weight);
  }
}

}  // namespace

void SharpScale(const Frame& frame, const Scaling& scaling, std::uint8_t* rgba) {
  const Rect& place = scaling.place;
  if (place.width <= 0 || place.height <= 0 || frame.width <= 0 || frame.height <= 0) return;
  const std::vector<Tap> across = AxisTaps(frame.width, place.width, scaling.factor_x, scaling.linear);
  const std::vector<Tap> down = AxisTaps(frame.height, place.height, scaling.factor_y, scaling.linear);
  const std::size_t stride = static_cast<std::size_t>(frame.width) * 3;
  const std::size_t out_stride = static_cast<std::size_t>(place.width) * 4;
  // The two picture rows scaled across that the output row at hand mixes;
  // consecutive output rows mostly share them, and a plot's rows are often
  // equal (a row scaled across stands for every row of the same pixels).
  const auto source_row = [&](int row) { return frame.rgb.data() + row * stride; };
  const auto same_row = [&](int a, int b) {
    return a == b || (a >= 0 && b >= 0 && std::memcmp(source_row(a), source_row(b), stride) == 0);
  };
  std::vector<std::uint32_t> first(static_cast<std::size_t>(place.width));
  std::vector<std::uint32_t> second(first.size());
  int first_row = -1;
  int second_row = -1;
  for (int y = 0; y < place.height; ++y) {
    const Tap& tap = down[y];
    if (!same_row(tap.first, first_row)) {
      if (same_row(tap.first, second_row)) {
        std::swap(first, second);
        std::swap(first_row, second_row);
      } else {
        ScaleRow(source_row(tap.first), across, first.data());
      }
    }
    first_row = tap.first;
    std::uint8_t* line = rgba + y * out_stride;
    if (tap.weight == 0 || same_row(tap.first, tap.second)) {
      std::memcpy(line, first.data(), out_stride);
      continue;
    }
    if (!same_row(tap.second, second_row)) ScaleRow(source_row(tap.second), across, second.data());
    second_row = tap.second;
    for (int x = 0; x < place.width; ++x) {
      const std::uint32_t a = first[x];
      const std::uint32_t b = second[x];
      const std::uint32_t pixel = a == b ? a : Mix(a, b, tap.weight);
      std::memcpy(line + x * 4, &pixel, sizeof pixel);
    }
  }
}

}  // namespace pc::raster
