#include "convert/thumbnail.h"

#include <algorithm>

namespace trazconv {

namespace {

// The weights by which the `out` pixels of a line take the `in` pixels of
// the source: pixel i of the source spans [i * out, (i + 1) * out) and
// output pixel x spans [x * in, (x + 1) * in) on one scale, so the weights
// of an output pixel are whole numbers that add up to `in`.
struct Taps {
  std::vector<int> first;             // first source pixel of each output pixel
  std::vector<std::vector<std::uint32_t>> weights;
};

Taps TapsOf(int in, int out) {
  Taps taps;
  taps.first.resize(static_cast<std::size_t>(out));
  taps.weights.resize(static_cast<std::size_t>(out));
  for (int x = 0; x < out; ++x) {
    const std::int64_t begin = static_cast<std::int64_t>(x) * in;
    const std::int64_t end = begin + in;
    const int first = static_cast<int>(begin / out);
    const int last = static_cast<int>((end - 1) / out);
    taps.first[static_cast<std::size_t>(x)] = first;
    for (int i = first; i <= last; ++i) {
      const std::int64_t from = std::max<std::int64_t>(begin, static_cast<std::int64_t>(i) * out);
      const std::int64_t to = std::min<std::int64_t>(end, static_cast<std::int64_t>(i + 1) * out);
      taps.weights[static_cast<std::size_t>(x)].push_back(static_cast<std::uint32_t>(to - from));
    }
  }
  return taps;
}

}  // namespace

std::vector<std::uint8_t> ScaleByArea(const pc::Frame& frame, int width, int height) {
  const Taps across = TapsOf(frame.width, width);
  const Taps down = TapsOf(frame.height, height);
  // Across first: sums of weight times value, each line's weights adding
  // up to frame.width.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(frame.height) * width * 3);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* in = frame.rgb.data() + static_cast<std::size_t>(y) * frame.width * 3;
    std::uint32_t* out = rows.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* pixel = in + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 3;
      std::uint32_t sum[3] = {0, 0, 0};
      for (std::uint32_t weight : across.weights[static_cast<std::size_t>(x)]) {
        sum[0] += weight * pixel[0];
        sum[1] += weight * pixel[1];
        sum[2] += weight * pixel[2];
        pixel += 3;
      }
      std::copy(sum, sum + 3, out + static_cast<std::size_t>(x) * 3);
    }
  }
  // Then down; the whole weight is frame.width * frame.height.
  const std::uint64_t total = static_cast<std::uint64_t>(frame.width) * frame.height;
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int first = down.first[static_cast<std::size_t>(y)];
    const auto& weights = down.weights[static_cast<std::size_t>(y)];
    for (int i = 0; i < width * 3; ++i) {
      std::uint64_t sum = 0;
      for (std::size_t k = 0; k < weights.size(); ++k) {
        sum += static_cast<std::uint64_t>(weights[k]) *
               rows[(static_cast<std::size_t>(first) + k) * width * 3 + static_cast<std::size_t>(i)];
      }
      scaled[static_cast<std::size_t>(y) * width * 3 + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>((sum + total / 2) / total);
    }
  }
  return scaled;
}

}  // namespace trazconv
