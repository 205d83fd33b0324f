/*
 * Fills video memory in each graphics mode and checks Adapter::Render against it. Single bytes
 * whose two lit pixels locate a line address and the bit order. Random memory is compared pixel by
 * pixel with a reference decoder built from each layout's line formula. The blanked and text cases
 * and the six-bit EGA colour conversion are covered too. Render yields a Frame of packed RGB
 * triples, row after row, with the mode's width and height and a 4:3 aspect.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "platform/adapter/adapter.h"
#include "platform/heap/heap.h"

namespace pc {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};

// Three bytes per pixel, rows one after another: in a 640-wide frame, pixel (2,1) starts at
// (640+2)*3 = 1926.
Rgb PixelAt(const Frame& frame, int x, int y) {
  std::size_t i = (static_cast<std::size_t>(y) * frame.width + x) * 3;
  return {frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2]};
}

enum class Layout { kHercules, kCga, kEga, kVga };

// Puts a fresh adapter into the mode the way the programs do.
void Enter(Adapter& adapter, Heap& heap, Layout layout) {
  // Hercules is reached by ports alone, the configuration switch and then graphics on page 1. The
  // other modes go through GraphInit, which takes its driver from the heap.
  switch (layout) {
    case Layout::kHercules:
      adapter.OutPort(0x3BF, 0x03);
      adapter.OutPort(0x3B8, 0x8A);
      break;
    case Layout::kCga:
      adapter.GraphInit(GraphDriver::kCga, "C:\\", heap);
      break;
    case Layout::kEga:
      adapter.GraphInit(GraphDriver::kEga, "C:\\", heap);
      break;
    case Layout::kVga:
      adapter.GraphInit(GraphDriver::kVga, "C:\\", heap);
      break;
  }
}

// Hercules and CGA show B800; EGA and VGA show A000.
std::uint16_t SegmentOf(Layout layout) {
  return layout == Layout::kHercules || layout == Layout::kCga ? kSegmentB800 : kSegmentA000;
}

struct KnownByteCase {
  const char* name;
  Layout layout;
  std::size_t offset;
  int x;  // leftmost pixel of the byte
  int y;
};

class KnownByteTest : public ::testing::TestWithParam<KnownByteCase> {};

// 0x81 lights the leftmost and the rightmost pixel of its byte, which pins
// both the address of the line and the bit order.
TEST_P(KnownByteTest, LightsExactlyItsPixels) {
  const KnownByteCase& c = GetParam();
  Heap heap(64 * 1024);
  Adapter adapter;
  Enter(adapter, heap, c.layout);
  // 0x81 has bits 7 and 0 set, the first and the last pixel of its eight.
  adapter.Segment(SegmentOf(c.layout))[c.offset] = 0x81;
  Frame frame = adapter.Render();
  int lit = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (PixelAt(frame, x, y) != kBlack) {
        ++lit;
        EXPECT_TRUE(y == c.y && (x == c.x || x == c.x + 7)) << "lit at " << x << "," << y;
      }
    }
  }
  // Two lit pixels and no more shows the write reached one byte of one line only.
  EXPECT_EQ(lit, 2);
  EXPECT_EQ(PixelAt(frame, c.x, c.y), kWhite);
  EXPECT_EQ(PixelAt(frame, c.x + 7, c.y), kWhite);
}

// The offsets follow the layouts. Hercules 0x2000+90*2+5 is bank 1, row 2 of that bank, byte 5, so
// y = 4*2+1 = 9 and x = 5*8 = 40. CGA 0x2000+80*0+1 is the first odd line, so y = 1 and x = 8.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KnownByteTest,
    ::testing::Values(
        KnownByteCase{"HerculesFirstByte", Layout::kHercules, 0, 0, 0},
        KnownByteCase{"HerculesBank1Row2", Layout::kHercules, 0x2000 + 90 * 2 + 5, 40, 9},
        KnownByteCase{"HerculesBank3LastByte", Layout::kHercules, 0x6000 + 90 * 86 + 89, 712, 347},
        KnownByteCase{"CgaEvenLine", Layout::kCga, 80 * 3 + 10, 80, 6},
        KnownByteCase{"CgaOddLine", Layout::kCga, 0x2000 + 80 * 0 + 1, 8, 1},
        KnownByteCase{"CgaLastByte", Layout::kCga, 0x2000 + 80 * 99 + 79, 632, 199},
        KnownByteCase{"EgaSecondLine", Layout::kEga, 80 + 2, 16, 1},
        KnownByteCase{"EgaLastLine", Layout::kEga, 80 * 349 + 79, 632, 349},
        KnownByteCase{"VgaLine400", Layout::kVga, 80 * 400 + 40, 320, 400},
        KnownByteCase{"VgaLastByte", Layout::kVga, 80 * 479 + 79, 632, 479}),
    [](const auto& info) { return std::string(info.param.name); });

// The same memory decoded pixel by pixel from the layout formulas.
Frame Reference(Layout layout, std::span<const std::uint8_t> memory, Rgb set, Rgb clear) {
  Frame frame;
  // Only Hercules differs in width, 720 against 640.
  frame.width = layout == Layout::kHercules ? 720 : 640;
  frame.height = layout == Layout::kHercules ? 348
                 : layout == Layout::kCga    ? 200
                 : layout == Layout::kEga    ? 350
                                             : 480;
  for (int y = 0; y < frame.height; ++y) {
    std::size_t line = 0;
    switch (layout) {
      case Layout::kHercules:
        // Four banks of 0x2000 bytes with 90 bytes a row: line y sits in bank y%4 at row y/4.
        line = 0x2000 * (y % 4) + 90 * (y / 4);
        break;
      case Layout::kCga:
        // Two banks: even lines start from 0, odd lines from 0x2000, with 80 bytes a row.
        line = (y % 2 ? 0x2000 : 0) + 80 * (y / 2);
        break;
      default:
        // EGA and VGA are linear, 80 bytes per 640-pixel line.
        line = 80 * y;
        break;
    }
    for (int x = 0; x < frame.width; ++x) {
      // Bit 7 is the leftmost pixel of each byte.
      bool on = (memory[line + x / 8] >> (7 - x % 8)) & 1;
      Rgb colour = on ? set : clear;
      frame.rgb.insert(frame.rgb.end(), colour.begin(), colour.end());
    }
  }
  return frame;
}

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
  constexpr const char* kNames[] = {"Hercules", "Cga", "Ega", "Vga"};
  return kNames[static_cast<int>(info.param)];
}

class RenderMatchesLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(RenderMatchesLayoutTest, RandomMemory_DecodesAsTheFormulasSay) {
  Layout layout = GetParam();
  Heap heap(64 * 1024);
  Adapter adapter;
  Enter(adapter, heap, layout);
  Rgb set = kWhite;
  Rgb clear = kBlack;
  // In EGA and VGA, clear and set bits take palette registers 0 and 15, while Hercules and CGA
  // stay white on black. The expected colours are what EgaColour gives for 0x01 and 0x3E in the
  // table below.
  if (layout == Layout::kEga || layout == Layout::kVga) {
    adapter.BiosSetPaletteRegister(0, 0x01);   // blue
    adapter.BiosSetPaletteRegister(15, 0x3E);  // yellow
    set = {255, 255, 85};
    clear = {0, 0, 170};
  }
  // A fixed seed gives the same memory on every run.
  std::mt19937 random(12345);
  std::span<std::uint8_t> memory = adapter.Segment(SegmentOf(layout));
  for (std::uint8_t& byte : memory) byte = static_cast<std::uint8_t>(random());
  Frame frame = adapter.Render();
  Frame expected = Reference(layout, memory, set, clear);
  EXPECT_EQ(frame.width, expected.width);
  EXPECT_EQ(frame.height, expected.height);
  EXPECT_EQ(frame.aspect_x, 4);
  EXPECT_EQ(frame.aspect_y, 3);
  ASSERT_EQ(frame.rgb.size(), expected.rgb.size());
  EXPECT_TRUE(frame.rgb == expected.rgb);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderMatchesLayoutTest,
                         ::testing::Values(Layout::kHercules, Layout::kCga, Layout::kEga,
                                           Layout::kVga),
                         LayoutName);

// A fresh adapter is in text mode, which Render gives as an empty frame.
TEST(Render, TextMode_GivesEmptyFrame) {
  Adapter adapter;
  Frame frame = adapter.Render();
  EXPECT_EQ(frame.width, 0);
  EXPECT_EQ(frame.height, 0);
  EXPECT_TRUE(frame.rgb.empty());
}

TEST(Render, HerculesBlanked_IsBlack) {
  Adapter adapter;
  adapter.OutPort(0x3BF, 0x03);
  adapter.OutPort(0x3B8, 0x82);  // graphics on page 1, video off
  adapter.Segment(kSegmentB800)[0] = 0xFF;
  // Blanked, the frame keeps its Hercules size but every pixel is black, even over set memory.
  Frame frame = adapter.Render();
  ASSERT_EQ(frame.width, 720);
  EXPECT_FALSE(adapter.DisplayEnabled());
  EXPECT_EQ(PixelAt(frame, 0, 0), kBlack);
}

TEST(Render, HerculesPage1NotEnabled_ShowsNothingOfB800) {
  Adapter adapter;
  adapter.OutPort(0x3BF, 0x01);  // graphics allowed, second page not enabled
  adapter.OutPort(0x3B8, 0x8A);
  adapter.Segment(kSegmentB800)[0] = 0xFF;
  // Graphics mode is entered, but without page 1 enabled B800 is not shown, so the set byte stays
  // black.
  Frame frame = adapter.Render();
  EXPECT_EQ(adapter.mode(), VideoMode::kHercules);
  ASSERT_EQ(frame.width, 720);
  EXPECT_EQ(PixelAt(frame, 0, 0), kBlack);
}

struct ColourCase {
  std::uint8_t value;
  Rgb rgb;
};

class EgaColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(EgaColourTest, SixBitValueToRgb) {
  EXPECT_EQ(Adapter::EgaColour(GetParam().value), GetParam().rgb)
      << "value " << int(GetParam().value);
}

// Bits 0, 1 and 2 add 170 to blue, green and red, and bits 3, 4 and 5 add 85. For example, 0x39 is
// 0x38 plus 0x01, giving {85, 85, 85+170}.
INSTANTIATE_TEST_SUITE_P(
    Palette, EgaColourTest,
    ::testing::Values(ColourCase{0x00, {0, 0, 0}}, ColourCase{0x01, {0, 0, 170}},
                      ColourCase{0x02, {0, 170, 0}}, ColourCase{0x04, {170, 0, 0}},
                      ColourCase{0x08, {0, 0, 85}}, ColourCase{0x10, {0, 85, 0}},
                      ColourCase{0x20, {85, 0, 0}}, ColourCase{0x07, {170, 170, 170}},
                      ColourCase{0x14, {170, 85, 0}}, ColourCase{0x38, {85, 85, 85}},
                      ColourCase{0x39, {85, 85, 255}}, ColourCase{0x3E, {255, 255, 85}},
                      ColourCase{0x3F, {255, 255, 255}},
                      ColourCase{0x7F, {255, 255, 255}}));  // bits 6-7 are not colour

}  // namespace
}  // namespace pc
