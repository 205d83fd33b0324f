// Where each mode's picture goes in windows of several sizes.
#include "platform/frontend/raster/geometry.h"

#include <gtest/gtest.h>

namespace pc::raster {
namespace {

struct PlaceCase {
  const char* what;
  Size picture;
  Size window;
  Rect expected;
};

TEST(GeometryTest, PictureRect_EachModeInSeveralWindows) {
  const Size vga{640, 480}, ega{640, 350}, cga{640, 200}, herc{720, 348}, text{640, 400};
  const PlaceCase cases[] = {
      // Exactly 1x and 2x of 640 x 480: every mode fills the window.
      {"vga 1x", vga, {640, 480}, {0, 0, 640, 480}},
      {"vga 2x", vga, {1280, 960}, {0, 0, 1280, 960}},
      {"ega 2x", ega, {1280, 960}, {0, 0, 1280, 960}},
      {"cga 2x", cga, {1280, 960}, {0, 0, 1280, 960}},
      {"hercules 2x", herc, {1280, 960}, {0, 0, 1280, 960}},
      {"text 2x", text, {1280, 960}, {0, 0, 1280, 960}},
      // CGA's 200 lines at 4:3 in 640 x 480: 2.4 window rows a line.
      {"cga 1x", cga, {640, 480}, {0, 0, 640, 480}},
      // A wide window: pillarboxed, centred.
      {"vga wide", vga, {1920, 1080}, {240, 0, 1440, 1080}},
      {"cga wide", cga, {1920, 1080}, {240, 0, 1440, 1080}},
      // A tall window: letterboxed, centred.
      {"vga tall", vga, {800, 1000}, {0, 200, 800, 600}},
      // Near a whole factor: snapped to it (1300 / 640 = 2.03 -> 2).
      {"vga near 2x", vga, {1300, 975}, {10, 7, 1280, 960}},
      {"ega near 3x height", ega, {1400, 1050}, {0, 0, 1400, 1050}},
      // 2.9x: 3x would be 1920 x 1440, larger than the window; a snap must fit.
      {"vga just under 3x", vga, {1866, 1400}, {0, 0, 1866, 1399}},
      // Odd sizes and tiny windows.
      {"vga tiny", vga, {100, 75}, {0, 0, 100, 75}},
      {"hercules narrow", herc, {721, 2000}, {0, 730, 720, 540}},
      {"empty window", vga, {0, 0}, {0, 0, 0, 0}},
      {"empty picture", {0, 0}, {640, 480}, {0, 0, 0, 0}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(PictureRect(c.picture, 4, 3, c.window), c.expected) << c.what;
  }
}

TEST(GeometryTest, PictureRect_FitsAndKeepsAspectWithinSnap) {
  const Size pictures[] = {{640, 480}, {640, 350}, {640, 200}, {720, 348}, {640, 400}};
  for (const Size picture : pictures) {
    for (int width = 200; width <= 2000; width += 37) {
      for (int height = 150; height <= 1500; height += 41) {
        const Rect rect = PictureRect(picture, 4, 3, Size{width, height});
        EXPECT_GE(rect.x, 0);
        EXPECT_GE(rect.y, 0);
        EXPECT_LE(rect.x + rect.width, width);
        EXPECT_LE(rect.y + rect.height, height);
        // One side touches the window (less the snapping).
        const bool fills = rect.width * 100 >= width * (100 - kSnapPercent) ||
                           rect.height * 100 >= height * (100 - kSnapPercent);
        EXPECT_TRUE(fills) << width << "x" << height;
        // 4:3 within the two snaps.
        const double aspect = static_cast<double>(rect.width) / rect.height;
        EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * (2 * kSnapPercent + 1) / 100.0)
            << width << "x" << height;
      }
    }
  }
}

TEST(GeometryTest, StartWindowSize_TwiceWhereItFitsElseOnce) {
  struct Case {
    Size usable;
    Size expected;
  };
  const Case cases[] = {
      {{1920, 1080}, {1280, 960}}, {{1280, 1024}, {1280, 960}}, {{1280, 999}, {640, 480}},
      {{1366, 768}, {640, 480}},   {{1024, 768}, {640, 480}},   {{640, 520}, {640, 480}},
      {{600, 440}, {533, 400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartWindowSize(c.usable), c.expected) << c.usable.width << "x" << c.usable.height;
  }
}

}  // namespace
}  // namespace pc::raster
