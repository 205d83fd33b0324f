// Sharp scaling on the processor against a plain reference: the picture
// enlarged pixel by pixel into a second buffer, then each output pixel
// filtered linearly from it in floating point.
#include "platform/frontend/raster/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace pc::raster {
namespace {

using Pixels = std::vector<std::uint8_t>;

Frame RandomFrame(Size size, unsigned seed) {
  std::mt19937 random(seed);
  Frame frame;
  frame.width = size.width;
  frame.height = size.height;
  frame.rgb.resize(static_cast<std::size_t>(size.width) * size.height * 3);
  for (std::uint8_t& channel : frame.rgb) {
    // Mostly the extremes, as in a plot: they show a wrong weight most.
    const unsigned r = random() % 4;
    channel = r == 0 ? 0 : r == 1 ? 255 : static_cast<std::uint8_t>(random());
  }
  return frame;
}

// The definition: prescale by repeating pixels, then sample each output
// pixel's centre linearly (edges clamped).
Pixels Reference(const Frame& frame, const Scaling& s) {
  const Size picture{frame.width, frame.height};
  const int fx = s.linear ? s.factor_x : s.place.width / picture.width;
  const int fy = s.linear ? s.factor_y : s.place.height / picture.height;
  const int pw = picture.width * fx, ph = picture.height * fy;
  auto prescaled = [&](int x, int y, int c) {
    x = std::clamp(x, 0, pw - 1);
    y = std::clamp(y, 0, ph - 1);
    if (c == 3) return 255.0;
    return static_cast<double>(frame.rgb[(static_cast<std::size_t>(y / fy) * picture.width + x / fx) * 3 + c]);
  };
  Pixels out(static_cast<std::size_t>(s.place.width) * s.place.height * 4);
  for (int y = 0; y < s.place.height; ++y) {
    const double v = std::max((y + 0.5) * ph / s.place.height - 0.5, 0.0);
    const int y0 = static_cast<int>(v);
    const double wy = v - y0;
    for (int x = 0; x < s.place.width; ++x) {
      const double u = std::max((x + 0.5) * pw / s.place.width - 0.5, 0.0);
      const int x0 = static_cast<int>(u);
      const double wx = u - x0;
      for (int c = 0; c < 4; ++c) {
        const double top = prescaled(x0, y0, c) * (1 - wx) + prescaled(x0 + 1, y0, c) * wx;
        const double bottom = prescaled(x0, y0 + 1, c) * (1 - wx) + prescaled(x0 + 1, y0 + 1, c) * wx;
        out[(static_cast<std::size_t>(y) * s.place.width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  return out;
}

struct ScaleCase {
  const char* what;
  Size picture;
  Size output;
  bool linear;  // what SharpScaling picks for it
};

TEST(SharpScaleTest, EachMode_MatchesPrescaleThenLinearReference) {
  const ScaleCase cases[] = {
      {"vga in the page's test window", {640, 480}, {1000, 650}, true},
      {"whole steps, 3x", {16, 12}, {50, 36}, false},
      {"text mode wide", {640, 400}, {1100, 600}, true},
      {"hercules shrunk", {720, 348}, {500, 400}, true},
      {"cga at 1x", {640, 200}, {640, 480}, true},
      {"odd small", {7, 5}, {23, 17}, true},
  };
  unsigned seed = 1;
  for (const ScaleCase& c : cases) {
    const Scaling s = SharpScaling(c.picture, 4, 3, c.output);
    ASSERT_EQ(s.linear, c.linear) << c.what;
    const Frame frame = RandomFrame(c.picture, seed++);
    Pixels out(static_cast<std::size_t>(s.place.width) * s.place.height * 4, 0);
    SharpScale(frame, s, out.data());
    const Pixels expected = Reference(frame, s);
    // Two passes in fixed point (across, then down), each rounded: a channel
    // may differ from the exact value by two.
    int worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const int diff = std::abs(out[i] - expected[i]);
      if (diff > worst) worst = diff, at = i;
    }
    EXPECT_LE(worst, 2) << c.what << ": byte " << at << " (pixel " << at / 4 % s.place.width << ", "
                        << at / 4 / s.place.width << ")";
  }
}

TEST(SharpScaleTest, OnePixelLines_KeepEvenWidths) {
  // A one-pixel white line every other column: each line is as wide as the
  // others (within a pixel) and solid in its middle, as strokes must look.
  const Size picture{64, 48};
  Frame frame;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 255);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 1; x < picture.width; x += 2) {
      std::fill_n(&frame.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3], 3, 0);
    }
  }
  const Scaling s = SharpScaling(picture, 4, 3, Size{203, 152});
  ASSERT_TRUE(s.linear);
  Pixels out(static_cast<std::size_t>(s.place.width) * s.place.height * 4);
  SharpScale(frame, s, out.data());
  const std::uint8_t* row = &out[static_cast<std::size_t>(s.place.height / 2) * s.place.width * 4];
  // Per white line: its full-white pixels and its partly white ones.
  std::vector<std::pair<int, int>> lines;
  bool in_line = false;
  for (int x = 0; x < s.place.width; ++x) {
    const std::uint8_t v = row[x * 4];
    EXPECT_EQ(row[x * 4 + 3], 255);
    if (v == 0) { in_line = false; continue; }
    if (!in_line) lines.emplace_back(0, 0);
    in_line = true;
    (v == 255 ? lines.back().first : lines.back().second)++;
  }
  ASSERT_EQ(lines.size(), 32u);
  const double scale = static_cast<double>(s.place.width) / picture.width;
  for (const auto& [solid, partial] : lines) {
    EXPECT_LE(partial, 2);
    EXPECT_GE(solid, static_cast<int>(scale) - 1);
    EXPECT_LE(solid, static_cast<int>(std::ceil(scale)));
  }
}

}  // namespace
}  // namespace pc::raster
