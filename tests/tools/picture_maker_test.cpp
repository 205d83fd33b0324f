/*
 * Checks the picture maker's building blocks against fixed numbers. ByteOffset maps a pixel to its
 * byte in each of the four video memory layouts. A Canvas stores pixels at those offsets, and
 * DrawPlot draws a frame, axes and curves onto it using the positions GeometryFor computes. The
 * last test draws plots, compresses the canvas bytes with the viewer's encoder and checks that its
 * decoder gives the same bytes back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/picture_encoder.h"
#include "picture/picture_format.h"
#include "picture_maker/canvas.h"
#include "picture_maker/plot.h"

namespace picture_maker {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Worked cases for hercules: the expected offsets put row y in bank y % 4, 0x2000 bytes apart, at
// 90 bytes per row within a bank. So (8, 1) is 0x2000 + 1, (0, 4) is 90, and (719, 347) is 0x6000
// + 90 * 86 + 719 / 8. Cga has two banks, so (16, 2) is row 1 of bank 0 plus byte 2. Ega and vga
// are linear at 80 bytes a row.
TEST(ByteOffset, Layouts_ByTable) {
  struct Case {
    Layout layout;
    int x, y;
    std::size_t offset;
  };
  const Case cases[] = {
      {Layout::kHercules, 0, 0, 0},
      {Layout::kHercules, 8, 1, 0x2000 + 1},
      {Layout::kHercules, 0, 2, 0x4000},
      {Layout::kHercules, 0, 3, 0x6000},
      {Layout::kHercules, 0, 4, 90},
      {Layout::kHercules, 719, 347, 0x6000 + 90 * 86 + 89},
      {Layout::kCga, 0, 1, 0x2000},
      {Layout::kCga, 16, 2, 80 + 2},
      {Layout::kCga, 639, 199, 0x2000 + 80 * 99 + 79},
      {Layout::kEga, 0, 349, 80 * 349},
      {Layout::kVga, 639, 479, 80 * 479 + 79},
      {Layout::kVga, 9, 1, 81},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteOffset(c.layout, c.x, c.y), c.offset) << c.x << "," << c.y;
  }
}

// Pixel 0 is bit 0x80 of byte 0, and pixel 9 is bit 0x40 of byte 1. Coordinates off either edge
// change nothing when set and read as clear.
TEST(Canvas, SetPixel_MostSignificantBitLeftmost) {
  Canvas canvas(Layout::kVga);
  canvas.Set(0, 0);
  canvas.Set(9, 0);
  canvas.Set(-1, 0);    // off the picture: ignored
  canvas.Set(640, 0);
  canvas.Set(0, 480);
  EXPECT_EQ(canvas.bytes()[0], 0x80);
  EXPECT_EQ(canvas.bytes()[1], 0x40);
  EXPECT_EQ(canvas.bytes().size(), 38559u);
  EXPECT_TRUE(canvas.Get(9, 0));
  EXPECT_FALSE(canvas.Get(10, 0));
  EXPECT_FALSE(canvas.Get(0, 480));
}

// The line from (10, 20) to (3, 5) is steep: 15 rows against 7 columns. A total of 16 set pixels
// over rows 5 to 20, each holding at least one, means exactly one pixel per row and no strays.
TEST(Canvas, Line_BothEndsAndEveryStepConnected) {
  Canvas canvas(Layout::kEga);
  canvas.Line(10, 20, 3, 5);
  EXPECT_TRUE(canvas.Get(10, 20));
  EXPECT_TRUE(canvas.Get(3, 5));
  int set = 0;
  for (int y = 0; y < 30; ++y) {
    int in_row = 0;
    for (int x = 0; x < 20; ++x) in_row += canvas.Get(x, y) ? 1 : 0;
    if (y >= 5 && y <= 20) {
      EXPECT_GE(in_row, 1) << y;  // steep line: a pixel every row
    }
    set += in_row;
  }
  EXPECT_EQ(set, 16);
}

// The angle is in degrees and wraps: 390 and 30 both give half the scale, and -90 gives minus the
// full scale.
TEST(ScaledSine, KnownAngles) {
  EXPECT_EQ(ScaledSine(0, 100), 0);
  EXPECT_EQ(ScaledSine(90, 100), 100);
  EXPECT_EQ(ScaledSine(180, 100), 0);
  EXPECT_EQ(ScaledSine(270, 100), -100);
  EXPECT_EQ(ScaledSine(-90, 100), -100);
  EXPECT_EQ(ScaledSine(30, 100), 50);
  EXPECT_EQ(ScaledSine(390, 100), 50);
}

// Checks both frame corners, the middle of the horizontal axis and the top of the vertical axis on
// every layout. It also checks that the pixel left of the frame and both screen corners stay
// clear.
TEST(DrawPlot, FrameAndAxesOnEveryLayout) {
  for (Layout layout : {Layout::kHercules, Layout::kCga, Layout::kEga, Layout::kVga}) {
    Canvas canvas(layout);
    DrawPlot(canvas, {{Curve::kSine}, 0});
    const PlotGeometry g = GeometryFor(canvas.width(), canvas.height());
    EXPECT_TRUE(canvas.Get(g.frame_left, g.frame_top));
    EXPECT_TRUE(canvas.Get(g.frame_right, g.frame_bottom));
    EXPECT_TRUE(canvas.Get((g.axis_left + g.axis_right) / 2, g.axis_y));
    EXPECT_TRUE(canvas.Get(g.axis_left, g.axis_top));
    // Nothing outside the frame.
    EXPECT_FALSE(canvas.Get(g.frame_left - 1, g.frame_top));
    EXPECT_FALSE(canvas.Get(0, 0));
    EXPECT_FALSE(canvas.Get(canvas.width() - 1, canvas.height() - 1));
  }
}

// The encoded size must be under half the raw size. The decode buffer is one byte longer than the
// picture, and that extra byte is dropped before the comparison.
TEST(EncodeCompressed, PlotsOfEveryLayout_ViewerDecodesThemBack) {
  for (Layout layout : {Layout::kHercules, Layout::kCga, Layout::kEga, Layout::kVga}) {
    Canvas canvas(layout);
    DrawPlot(canvas, {{Curve::kSine, Curve::kParabola, Curve::kTriangle}, 40});
    const auto size = static_cast<std::int32_t>(canvas.bytes().size());
    const auto encoded = zorivan::EncodeCompressed(canvas.bytes(), static_cast<std::uint16_t>(size));
    ASSERT_TRUE(encoded.has_value());
    EXPECT_LT(encoded->size(), canvas.bytes().size() / 2);
    Bytes decoded(canvas.bytes().size() + 1, 0xEE);
    zorivan::DecodeCompressed(*encoded, size, decoded);
    decoded.pop_back();
    EXPECT_TRUE(decoded == canvas.bytes());
  }
}

}  // namespace
}  // namespace picture_maker
