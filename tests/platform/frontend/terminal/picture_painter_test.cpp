// Pictures: fitting at the monitor's aspect, block symbols, sixels, kitty.
#include "platform/frontend/terminal/picture_painter.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "virtual_terminal.h"

namespace pc::terminal {
namespace {

// A frame whose left half is white and right half black.
Frame HalfWhite(int width, int height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.assign(static_cast<std::size_t>(width * height * 3), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      for (int c = 0; c < 3; ++c) frame.rgb[static_cast<std::size_t>((y * width + x) * 3 + c)] = 255;
    }
  }
  return frame;
}

TEST(FitPictureTest, Aspect_FillsTheAreaOneWay) {
  struct Case {
    PictureArea area;
    PicturePlacement expected;
  };
  for (Case c : {
           Case{{80, 24, 10, 20}, {8, 64, 24}},    // 4:3 in 800 x 480 px: height decides, centred
           Case{{100, 29, 10, 20}, {11, 77, 29}},
           Case{{80, 100, 10, 20}, {0, 80, 30}},   // a tall terminal: width decides
           Case{{80, 24, 8, 16}, {8, 64, 24}},
           Case{{80, 24, 10, 10}, {24, 32, 24}},   // square cells: 320 x 240 px in 800 x 240
       }) {
    PicturePlacement got = FitPicture(4, 3, c.area);
    EXPECT_EQ(got.columns, c.expected.columns) << c.area.columns << "x" << c.area.rows;
    EXPECT_EQ(got.rows, c.expected.rows) << c.area.columns << "x" << c.area.rows;
    EXPECT_EQ(got.column, c.expected.column) << c.area.columns << "x" << c.area.rows;
  }
  PicturePlacement tiny = FitPicture(4, 3, PictureArea{1, 1, 10, 20});
  EXPECT_EQ(tiny.columns, 1);
  EXPECT_EQ(tiny.rows, 1);
}

TEST(DrawPictureTest, Symbols_KnownFrameGivesWhiteLeftAndBlackRight) {
  const PictureArea area{16, 6, 10, 20};
  const Frame frame = HalfWhite(640, 480);
  const std::string out = DrawPicture(frame, PictureProtocol::kSymbols, area, ColourMode::kTrueColour);
  const PicturePlacement placement = FitPicture(4, 3, area);
  ASSERT_EQ(placement.columns, 16);
  ASSERT_EQ(placement.rows, 6);
  testing::VirtualTerminal vt(7, 16);
  vt.Feed(out);
  for (int row = 0; row < placement.rows; ++row) {
    for (int column = placement.column; column < placement.column + placement.columns; ++column) {
      const bool left = column - placement.column < placement.columns / 2;
      // What the eye sees in a cell is the colour of its full block or blank.
      const std::string glyph = vt.Text(row, column, column + 1);
      ASSERT_TRUE(glyph == " " || glyph == "█") << "row " << row << " column " << column << ": " << glyph;
      const bool ink = (glyph == "█") != vt.Reverse(column, row);
      const auto seen = ink ? vt.Foreground(column, row) : vt.Background(column, row);
      EXPECT_EQ(seen, left ? (testing::VirtualTerminal::Rgb{255, 255, 255}) : (testing::VirtualTerminal::Rgb{0, 0, 0}))
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(vt.Row(6), "") << "nothing below the picture";
  EXPECT_EQ(out.find('\n'), std::string::npos) << "rows are placed, never scrolled";
}

TEST(DrawPictureTest, Symbols_OnePixelLinesStayVisible) {
  // A blue picture with one yellow scan line and one yellow pixel column,
  // each a single pixel wide: a cell covers 40 x 80 of these pixels.
  Frame frame;
  frame.width = 640;
  frame.height = 480;
  frame.rgb.resize(640 * 480 * 3);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool ink = y == 241 || x == 333;
      const std::size_t at = static_cast<std::size_t>((y * 640 + x) * 3);
      frame.rgb[at] = ink ? 170 : 0;
      frame.rgb[at + 1] = ink ? 170 : 0;
      frame.rgb[at + 2] = ink ? 85 : 170;
    }
  }
  const PictureArea area{16, 6, 10, 20};
  const std::string out = DrawPicture(frame, PictureProtocol::kSymbols, area, ColourMode::kTrueColour);
  testing::VirtualTerminal vt(7, 16);
  vt.Feed(out);
  const int line_row = 241 * 6 / 480;      // the cell row holding the scan line
  const int line_column = 333 * 16 / 640;  // the cell column holding the pixel column
  for (int column = 0; column < 16; ++column) {
    EXPECT_NE(vt.Text(line_row, column, column + 1), " ") << "the line is lost at column " << column;
  }
  for (int row = 0; row < 6; ++row) {
    EXPECT_NE(vt.Text(row, line_column, line_column + 1), " ") << "the column is lost at row " << row;
  }
  EXPECT_EQ(vt.Text(0, 0, 1), " ") << "background cells stay blank";
  EXPECT_EQ(vt.Foreground(0, line_row), (testing::VirtualTerminal::Rgb{170, 170, 85}));
  EXPECT_EQ(vt.Background(0, line_row), (testing::VirtualTerminal::Rgb{0, 0, 170}));
}

TEST(DrawPictureTest, Sixels_SizeOfTheFittedAreaAndTheFramesColours) {
  const PictureArea area{80, 24, 10, 20};
  Frame frame = HalfWhite(640, 480);
  // A band in the EGA palette's light blue, as a plot's pen would draw it.
  for (int y = 240; y < 256; ++y) {
    for (int x = 0; x < 640; ++x) {
      std::uint8_t* pixel = &frame.rgb[static_cast<std::size_t>((y * 640 + x) * 3)];
      pixel[0] = 0x55, pixel[1] = 0x55, pixel[2] = 0xFF;
    }
  }
  const std::string out = DrawPicture(frame, PictureProtocol::kSixels, area, ColourMode::kTrueColour);
  const std::size_t start = out.find("\x1bP");
  ASSERT_NE(start, std::string::npos);
  EXPECT_NE(out.find("\x1b\\", start), std::string::npos) << "the sixel data is terminated";

  std::smatch raster;
  ASSERT_TRUE(std::regex_search(out, raster, std::regex("\"1;1;(\\d+);(\\d+)")));
  EXPECT_EQ(std::stoi(raster[1]), 64 * 10);
  EXPECT_EQ(std::stoi(raster[2]), 24 * 20);

  std::set<std::string> colours;
  const std::regex colour_def("#\\d+;2;(\\d+);(\\d+);(\\d+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), colour_def); it != std::sregex_iterator(); ++it) {
    colours.insert((*it)[1].str() + "," + (*it)[2].str() + "," + (*it)[3].str());
  }
  // Sixel colours are in percent: white, black and the light blue.
  EXPECT_TRUE(colours.count("100,100,100")) << "white missing";
  EXPECT_TRUE(colours.count("0,0,0")) << "black missing";
  EXPECT_TRUE(colours.count("33,33,100")) << "light blue missing";
  EXPECT_LE(colours.size(), 8u) << "a three-colour frame needs no more";
}

TEST(DrawPictureTest, Kitty_SendsAnImageCommand) {
  const std::string out =
      DrawPicture(HalfWhite(64, 48), PictureProtocol::kKitty, PictureArea{80, 24, 10, 20}, ColourMode::kTrueColour);
  EXPECT_NE(out.find("\x1b_G"), std::string::npos);
}

// Whatever size the terminal reports, a picture stays within the bounds:
// a sixel image within kMaxPictureWidthPx x kMaxPictureHeightPx, a kitty
// image within kMaxKittyWidthPx x kMaxKittyHeightPx, symbols within
// kMaxPictureColumns x kMaxPictureRows cells.
TEST(DrawPictureTest, HugeTerminal_PictureStaysWithinTheBounds) {
  struct Terminal {
    const char* name;
    PictureArea area;
  };
  const Frame frame = HalfWhite(640, 480);
  for (const Terminal& terminal : {
           Terminal{"4K window", PictureArea{384, 107, 10, 20}},
           Terminal{"1210 x 734 cells", PictureArea{1210, 734, 10, 20}},
           Terminal{"64252 x 48766 cells", PictureArea{64252, 48766, 10, 20}},
           Terminal{"huge cells", PictureArea{200, 60, 3000, 6000}},
           Terminal{"huge sixel answer", PictureArea{300, 100, 12, 24, 100000, 100000}},
           Terminal{"one-pixel-high cells", PictureArea{127, 11263, 10, 1}},
           Terminal{"one-pixel cells", PictureArea{2000, 2000, 1, 1}},
           Terminal{"one-pixel-wide cells", PictureArea{3000, 100, 1, 20}},
       }) {
    const std::string kitty = DrawPicture(frame, PictureProtocol::kKitty, terminal.area, ColourMode::kTrueColour);
    std::smatch size;
    ASSERT_TRUE(std::regex_search(kitty, size, std::regex("s=(\\d+),v=(\\d+)"))) << terminal.name;
    EXPECT_LE(std::stoi(size[1]), kMaxKittyWidthPx) << terminal.name;
    EXPECT_LE(std::stoi(size[2]), kMaxKittyHeightPx) << terminal.name;
    EXPECT_LE(kitty.size(), std::size_t{8} << 20) << terminal.name;

    const std::string sixels = DrawPicture(frame, PictureProtocol::kSixels, terminal.area, ColourMode::kTrueColour);
    std::smatch raster;
    ASSERT_TRUE(std::regex_search(sixels, raster, std::regex("\"1;1;(\\d+);(\\d+)"))) << terminal.name;
    EXPECT_LE(std::stoi(raster[1]), kMaxPictureWidthPx) << terminal.name;
    EXPECT_LE(std::stoi(raster[2]), kMaxPictureHeightPx) << terminal.name;

    const std::string symbols = DrawPicture(frame, PictureProtocol::kSymbols, terminal.area, ColourMode::kTrueColour);
    const PicturePlacement placement = FitPicture(4, 3, BoundedArea(terminal.area, PictureProtocol::kSymbols));
    EXPECT_LE(placement.columns, kMaxPictureColumns) << terminal.name;
    EXPECT_LE(placement.rows, kMaxPictureRows) << terminal.name;
    EXPECT_LE(symbols.size(), static_cast<std::size_t>(kMaxPictureColumns * kMaxPictureRows * 3 + kMaxPictureRows * 80))
        << terminal.name;
  }
}

// A kitty image sent smaller than its cells still covers them: the terminal
// scales it.
TEST(DrawPictureTest, Kitty_LargeWindowSendsASmallerImageOverTheSameCells) {
  const PictureArea area{384, 107, 10, 20};
  const std::string out = DrawPicture(HalfWhite(640, 480), PictureProtocol::kKitty, area, ColourMode::kTrueColour);
  const PicturePlacement placement = FitPicture(4, 3, area);
  std::smatch cells;
  ASSERT_TRUE(std::regex_search(out, cells, std::regex("s=(\\d+),v=(\\d+),c=(\\d+),r=(\\d+)")));
  EXPECT_LT(std::stoi(cells[1]), placement.columns * 10);
  EXPECT_EQ(std::stoi(cells[3]), placement.columns);
  EXPECT_EQ(std::stoi(cells[4]), placement.rows);
}

// A terminal that answers a tiny sixel limit, or reports cells a pixel
// high, still gets its picture (libchafa divides by zero on an image under
// six pixels): in symbols.
TEST(DrawPictureTest, ImageUnderSixPixels_IsDrawnInSymbols) {
  for (PictureProtocol protocol : {PictureProtocol::kSixels, PictureProtocol::kKitty}) {
    for (const PictureArea& area : {PictureArea{127, 11263, 10, 1, 7, 2}, PictureArea{80, 5, 10, 1},
                                    PictureArea{80, 2, 10, 2}}) {
      const std::string out = DrawPicture(HalfWhite(640, 480), protocol, area, ColourMode::kTrueColour);
      EXPECT_NE(out.find("\x1b[1;"), std::string::npos) << static_cast<int>(protocol) << " " << area.rows;
      EXPECT_EQ(out.find("\x1bP"), std::string::npos) << static_cast<int>(protocol) << " " << area.rows;
      EXPECT_EQ(out.find("\x1b_G"), std::string::npos) << static_cast<int>(protocol) << " " << area.rows;
    }
  }
}

TEST(DrawPictureTest, EmptyOrShortFrame_DrawsNothing) {
  Frame empty;
  EXPECT_EQ(DrawPicture(empty, PictureProtocol::kSymbols, PictureArea{}, ColourMode::kAnsi16), "");
  Frame short_pixels = HalfWhite(64, 48);
  short_pixels.rgb.resize(10);
  EXPECT_EQ(DrawPicture(short_pixels, PictureProtocol::kSixels, PictureArea{}, ColourMode::kAnsi16), "");
}

}  // namespace
}  // namespace pc::terminal
