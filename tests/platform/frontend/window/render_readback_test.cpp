// What the renderer puts in the window, read back from it: pictures of
// every mode and the text screen, against the adapter's render and the
// text raster.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frontend/raster/geometry.h"
#include "platform/frontend/raster/text_raster.h"
#include "platform/frontend/window/window_test_support.h"

namespace pc::window {
namespace {

// A frame whose pixel colours spell their own coordinates, so that each
// window pixel read back names the picture pixel it shows.
Frame CoordinateFrame(int width, int height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &frame.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x & 0xFF);
      p[1] = static_cast<std::uint8_t>(x >> 8 | (y >> 8) << 4 | 0x80);  // never black
      p[2] = static_cast<std::uint8_t>(y & 0xFF);
    }
  }
  return frame;
}

// For each window column and row inside `rect`, the picture column and row
// it shows; checks that pixel (x, y) shows exactly (column[x], row[y]).
bool Decode(const Frame& window, const Rect& rect, std::vector<int>& columns,
            std::vector<int>& rows) {
  columns.assign(static_cast<std::size_t>(rect.width), -1);
  rows.assign(static_cast<std::size_t>(rect.height), -1);
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const auto p = PixelAt(window, rect.x + x, rect.y + y);
      if ((p[1] & 0x80) == 0) return false;
      const int column = p[0] | (p[1] & 0x0F) << 8;
      const int row = p[2] | ((p[1] >> 4) & 0x07) << 8;
      if (y == 0) columns[static_cast<std::size_t>(x)] = column;
      if (x == 0) rows[static_cast<std::size_t>(y)] = row;
      if (columns[static_cast<std::size_t>(x)] != column ||
          rows[static_cast<std::size_t>(y)] != row)
        return false;
    }
  }
  return true;
}

// Nearest-neighbour sampling (at whole scales) that shows every picture
// pixel, in order, each as a run of floor(factor) or ceil(factor) window
// pixels.
void ExpectEvenCover(const std::vector<int>& map, int picture_size, const char* what) {
  std::vector<int> runs(static_cast<std::size_t>(picture_size), 0);
  int previous = -1;
  for (int value : map) {
    ASSERT_GE(value, previous) << what;
    ASSERT_LT(value, picture_size) << what;
    ++runs[static_cast<std::size_t>(value)];
    previous = value;
  }
  const double factor = static_cast<double>(map.size()) / picture_size;
  for (int i = 0; i < picture_size; ++i) {
    ASSERT_GE(runs[static_cast<std::size_t>(i)], static_cast<int>(factor))
        << what << " pixel " << i << " lost";
    ASSERT_LE(runs[static_cast<std::size_t>(i)], static_cast<int>(factor) + 1)
        << what << " pixel " << i;
  }
}

void ExpectBlackOutside(const Frame& window, const Rect& rect, const char* what) {
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool inside =
          x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      if (!inside) {
        ASSERT_EQ(PixelAt(window, x, y), (std::array<std::uint8_t, 3>{0, 0, 0}))
            << what << " " << x << "," << y;
      }
    }
  }
}

TEST(RenderReadbackTest, EveryModeInSeveralWindows_EveryPixelShownAt4To3) {
  const Size pictures[] = {{640, 480}, {640, 350}, {640, 200}, {720, 348}, {640, 400}};
  const Size windows[] = {{640, 480}, {1280, 960}, {1000, 600}, {700, 700}};
  for (const Size window_size : windows) {
    auto display = OpenTestDisplay(window_size);
    ASSERT_NE(display, nullptr);
    for (const Size picture : pictures) {
      const std::string what =
          std::to_string(picture.width) + "x" + std::to_string(picture.height) + " in " +
          std::to_string(window_size.width) + "x" + std::to_string(window_size.height);
      const Frame frame = CoordinateFrame(picture.width, picture.height);
      Frame drawn;
      display->Draw(frame, Rect{0, 0, picture.width, picture.height}, &drawn);
      ASSERT_EQ(drawn.width, window_size.width);
      ASSERT_EQ(drawn.height, window_size.height);
      const raster::Scaling scaling = raster::SharpScaling(picture, 4, 3, window_size);
      const Rect rect = scaling.place;
      ExpectBlackOutside(drawn, rect, what.c_str());
      if (scaling.linear) {
        // Blends of the picture's pixels, which all have the marker bit.
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
          for (int x = rect.x; x < rect.x + rect.width; ++x)
            ASSERT_NE(PixelAt(drawn, x, y)[1] & 0x80, 0) << what << " " << x << "," << y;
        }
        continue;
      }
      std::vector<int> columns, rows;
      ASSERT_TRUE(Decode(drawn, rect, columns, rows)) << what;
      ExpectEvenCover(columns, picture.width, what.c_str());
      ExpectEvenCover(rows, picture.height, what.c_str());
    }
  }
}

// A VGA plot-like picture: a frame line, a diagonal, in palette colours.
void DrawVgaPicture(Adapter& adapter, Heap& heap) {
  adapter.GraphInit(GraphDriver::kVga, "", heap);
  adapter.BiosSetPaletteRegister(0, 1);    // blue background
  adapter.BiosSetPaletteRegister(15, 62);  // yellow ink
  auto memory = adapter.Segment(kSegmentA000);
  for (int x = 0; x < 80; ++x) memory[static_cast<std::size_t>(10 * 80 + x)] = 0xFF;
  for (int y = 0; y < 480; ++y)
    memory[static_cast<std::size_t>(y * 80 + (y % 640) / 8)] |=
        static_cast<std::uint8_t>(0x80 >> (y % 8));
}

TEST(RenderReadbackTest, VgaPictureAt1x_PixelForPixelTheAdaptersRender) {
  WindowRig rig({640, 480});
  ASSERT_TRUE(rig.ok());
  Machine& m = *rig.machine;
  m.front_end->Start(m);
  DrawVgaPicture(m.adapter, m.heap);
  m.Present();
  WaitThroughAKey(m);
  const Frame render = m.adapter.Render();
  const Frame& drawn = rig.front_end->last_drawn();
  ASSERT_EQ(drawn.width, 640);
  ASSERT_EQ(drawn.height, 480);
  EXPECT_TRUE(drawn.rgb == render.rgb);
  EXPECT_EQ(PixelAt(drawn, 5, 10), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0x55}));
  EXPECT_EQ(PixelAt(drawn, 5, 11), (std::array<std::uint8_t, 3>{0, 0, 0xAA}));
}

// The brightness (0 to 1, from the red channel) of window pixel (x, y).
double Light(const Frame& frame, int x, int y) { return PixelAt(frame, x, y)[0] / 255.0; }

TEST(RenderReadbackTest, CgaPictureAt2x_LinesKeepTheirWeightAt4Point8RowsALine) {
  WindowRig rig({1280, 960});
  ASSERT_TRUE(rig.ok());
  Machine& m = *rig.machine;
  m.front_end->Start(m);
  m.adapter.GraphInit(GraphDriver::kCga, "", m.heap);
  auto memory = m.adapter.Segment(kSegmentB800);
  // One-pixel lines on scan lines 7, 8 + 2k... (odd lines: second bank) and
  // a dot at 100,50.
  for (int line = 7; line < 200; line += 24) {
    for (int x = 0; x < 80; ++x)
      memory[static_cast<std::size_t>((line % 2) * 0x2000 + line / 2 * 80 + x)] = 0xFF;
  }
  memory[static_cast<std::size_t>(25 * 80 + 12)] = 0x08;
  m.Present();
  WaitThroughAKey(m);
  const Frame& drawn = rig.front_end->last_drawn();
  ASSERT_EQ(drawn.width, 1280);
  ASSERT_EQ(drawn.height, 960);
  // 200 lines in 960 rows: 4.8 rows a line. Nearest neighbour would give
  // some lines 4 rows and others 5; here each line has the weight of 4.8
  // rows, spread over at most 6, wherever it falls.
  for (int line = 7; line < 200; line += 24) {
    double weight = 0;
    int rows = 0;
    for (int y = std::max(line * 960 / 200 - 3, 0); y < std::min((line + 1) * 960 / 200 + 3, 960);
         ++y) {
      weight += Light(drawn, 640, y);
      rows += Light(drawn, 640, y) > 0;
    }
    EXPECT_NEAR(weight, 4.8, 0.3) << "line " << line;
    EXPECT_LE(rows, 6) << "line " << line;
  }
  // Across, every pixel is exactly two columns (a whole scale): the dot at
  // column 100 lights columns 200 and 201 only.
  const int middle = 50 * 960 / 200 + 2;
  EXPECT_DOUBLE_EQ(Light(drawn, 199, middle), 0.0);
  EXPECT_DOUBLE_EQ(Light(drawn, 200, middle), 1.0);
  EXPECT_DOUBLE_EQ(Light(drawn, 201, middle), 1.0);
  EXPECT_DOUBLE_EQ(Light(drawn, 202, middle), 0.0);
}

TEST(RenderReadbackTest, TextScreenIn640x480_EachRowARowOfTheTextRaster) {
  WindowRig rig({640, 480});
  ASSERT_TRUE(rig.ok());
  Machine& m = *rig.machine;
  m.screen.Clear(0x70);  // black on grey: ink is what is darker than grey
  const std::string title = "ZORIVAN window";
  for (std::size_t i = 0; i < title.size(); ++i)
    m.screen.At(static_cast<int>(i) + 2, 1) = Cell{static_cast<std::uint8_t>(title[i]), 0x1E};
  for (int column = 0; column < 80; ++column)
    m.screen.At(column, 24) = Cell{static_cast<std::uint8_t>('a' + column % 26), 0x70};
  m.screen.cursor_visible = false;  // the blink would depend on the clock
  m.front_end->Start(m);
  Frame raster;
  raster::DrawTextScreen(m.screen, TestFont(), false, raster);
  const Frame& drawn = rig.front_end->last_drawn();
  ASSERT_EQ(drawn.width, 640);
  ASSERT_EQ(drawn.height, 480);
  // 400 raster rows in 480 window rows (1.2 each), columns one to one:
  // each window row is a blend of two neighbouring raster rows at most, in
  // order down the window.
  int previous = 0;
  for (int y = 0; y < 480; ++y) {
    int found = -1;
    for (int line = previous; line < 400 && found < 0; ++line) {
      const int next = std::min(line + 1, 399);
      bool between = true;
      for (int x = 0; x < 640 && between; ++x) {
        const auto p = PixelAt(drawn, x, y), a = PixelAt(raster, x, line),
                   b = PixelAt(raster, x, next);
        for (int c = 0; c < 3; ++c)
          between = between && p[c] + 1 >= std::min(a[c], b[c]) && p[c] <= std::max(a[c], b[c]) + 1;
      }
      if (between) found = line;
    }
    ASSERT_GE(found, 0) << "window row " << y << " is no blend of raster rows from " << previous;
    EXPECT_LE(found, y * 400 / 480 + 1) << y;
    previous = found;
  }
  // The glyphs' strokes are all there: the key bar, in black on grey, has
  // the raster's ink 1.2 times over in the window.
  double raster_ink = 0, window_ink = 0;
  for (int x = 0; x < 640; ++x) {
    for (int line = 24 * 16 - 4; line < 400; ++line)
      raster_ink += 1.0 - PixelAt(raster, x, line)[0] / 170.0;
    for (int y = (24 * 16 - 4) * 480 / 400; y < 480; ++y)
      window_ink += 1.0 - PixelAt(drawn, x, y)[0] / 170.0;
  }
  EXPECT_NEAR(window_ink / raster_ink, 1.2, 0.05);
}

}  // namespace
}  // namespace pc::window
