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

TEST(GeometryTest, StartWindowSize_LargestWhole4To3StepThatFits) {
  struct Case {
    Size usable;
    Size expected;
  };
  const Case cases[] = {
      {{1024, 768}, {960, 720}},    // 728 rows below a title bar: 12 steps
      {{1366, 768}, {960, 720}},    // the height decides
      {{1280, 1024}, {1280, 960}},  // exactly twice 640 x 480
      {{1280, 999}, {1200, 900}},   {{1920, 1080}, {1360, 1020}},
      {{3840, 2160}, {2800, 2100}}, {{800, 600}, {720, 540}},
      {{640, 520}, {640, 480}},     {{2560, 600}, {720, 540}},  // a wide, low screen
      {{600, 440}, {480, 360}},                                 // smaller than 640 x 480
      {{70, 90}, {66, 50}},  // not one whole step: the largest 4:3 that fits
  };
  for (const Case& c : cases) {
    const Size size = StartWindowSize(c.usable);
    EXPECT_EQ(size, c.expected) << c.usable.width << "x" << c.usable.height;
    EXPECT_LE(size.width, c.usable.width);
    EXPECT_LE(size.height + kTitleBarAllowance, c.usable.height);
  }
}

TEST(GeometryTest, SharpScaling_NearestAtWholeScalesElsePrescaleThenLinear) {
  struct Case {
    const char* what;
    Size picture;
    Size window;
    Scaling expected;
  };
  const Size vga{640, 480}, ega{640, 350}, cga{640, 200}, herc{720, 348}, text{640, 400};
  const Case cases[] = {
      {"vga 1x", vga, {640, 480}, {{0, 0, 640, 480}, 1, 1, vga, false}},
      {"vga 2x", vga, {1280, 960}, {{0, 0, 1280, 960}, 1, 1, vga, false}},
      {"text 2x (2 x 2.4)", text, {1280, 960}, {{0, 0, 1280, 960}, 2, 3, {1280, 1200}, true}},
      {"cga 1x (1 x 2.4)", cga, {640, 480}, {{0, 0, 640, 480}, 1, 3, {640, 600}, true}},
      {"vga 1.5x", vga, {960, 720}, {{0, 0, 960, 720}, 2, 2, {1280, 960}, true}},
      {"text 1.5 x 1.8", text, {960, 720}, {{0, 0, 960, 720}, 2, 2, {1280, 800}, true}},
      {"cga 1.5 x 3.6", cga, {960, 720}, {{0, 0, 960, 720}, 2, 4, {1280, 800}, true}},
      {"ega 1.5 x 2.06", ega, {960, 720}, {{0, 10, 960, 700}, 2, 2, {1280, 700}, true}},
      {"hercules 960 x 720", herc, {960, 720}, {{0, 0, 960, 720}, 2, 3, {1440, 1044}, true}},
      {"text 2x wide window", text, {1920, 1080}, {{240, 0, 1440, 1080}, 3, 3, {1920, 1200}, true}},
      {"vga smaller than 1x", vga, {320, 240}, {{0, 0, 320, 240}, 1, 1, vga, true}},
      {"cga 3 x 7.2, snapped to 3 x 7", cga, {1920, 1440}, {{0, 20, 1920, 1400}, 1, 1, cga, false}},
      {"empty window", vga, {0, 0}, {{0, 0, 0, 0}, 1, 1, vga, false}},
  };
  for (const Case& c : cases) {
    const Scaling scaling = SharpScaling(c.picture, 4, 3, c.window);
    EXPECT_EQ(scaling, c.expected) << c.what;
    if (!scaling.linear) continue;
    // The linear step only shrinks, and by less than a whole prescale step.
    EXPECT_GE(scaling.prescaled.width, scaling.place.width) << c.what;
    EXPECT_GE(scaling.prescaled.height, scaling.place.height) << c.what;
    if (scaling.factor_x > 1) {
      EXPECT_LT(c.picture.width * (scaling.factor_x - 1), scaling.place.width) << c.what;
    }
    if (scaling.factor_y > 1) {
      EXPECT_LT(c.picture.height * (scaling.factor_y - 1), scaling.place.height) << c.what;
    }
  }
}

}  // namespace
}  // namespace pc::raster
