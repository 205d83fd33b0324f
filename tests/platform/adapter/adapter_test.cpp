/*
 * Drives an Adapter through the port writes, BIOS calls and graphics-library calls a program
 * makes. It checks the reported mode, whether the display is on, which video memory is cleared,
 * the palette registers, the heap held by the graphics driver and the event log. Each call made
 * here appends one event, so tests read the log by position or from its end. GraphInit takes
 * kGraphicsDriverBytes from the heap it is given, and GraphClose gives them back whether or not
 * the text mode was restored first.
 */
#include "platform/adapter/adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/heap/heap.h"
#include "platform/runtime/runtime.h"

namespace pc {
namespace {

using Event = AdapterEvent;
using Kind = AdapterEvent::Kind;

// Palette register values a fresh adapter holds and GraphInit restores, one for each register 0 to
// 15.
constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                          56, 57, 58, 59, 60, 61, 62, 63};

// Port writes carry no driver or path, so the expected event fills those fields with kCga and an
// empty path, as the adapter records them.
Event Port(std::uint16_t port, std::uint8_t value) {
  return {Kind::kPortWrite, port, value, GraphDriver::kCga, {}};
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The Hercules entry as a program writes it: configuration switch, blank,
// twelve CRT controller registers, then graphics on page 1.
void EnterHercules(Adapter& adapter) {
  constexpr std::uint8_t kCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                      0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  adapter.OutPort(0x3BF, 0x03);
  adapter.OutPort(0x3B8, 0x00);
  // The index goes to 0x3B6 and the data to 0x3B7, two events per register, so the entry logs 2 +
  // 24 + 1 = 27 events.
  for (std::uint8_t i = 0; i < 12; ++i) {
    adapter.OutPort(0x3B6, i);
    adapter.OutPort(0x3B7, kCrtc[i]);
  }
  adapter.OutPort(0x3B8, 0x8A);
}

class AdapterTest : public ::testing::Test {
 protected:
  Heap heap_{100 * 1024};
  Adapter adapter_;
};

TEST_F(AdapterTest, Segments_HaveTheirSizes) {
  EXPECT_EQ(adapter_.Segment(kSegmentB800).size(), 32u * 1024);
  EXPECT_EQ(adapter_.Segment(kSegmentA000).size(), 64u * 1024);
  // Only B800 and A000 are backed; any other segment gives an empty span.
  EXPECT_TRUE(adapter_.Segment(0xB000).empty());
  EXPECT_EQ(adapter_.mode(), VideoMode::kText);
}

TEST_F(AdapterTest, VideoModeNames) {
  EXPECT_STREQ(VideoModeName(VideoMode::kText), "text");
  EXPECT_STREQ(VideoModeName(VideoMode::kHercules), "hercules");
  EXPECT_STREQ(VideoModeName(VideoMode::kCga), "cga");
  EXPECT_STREQ(VideoModeName(VideoMode::kEga), "ega");
  EXPECT_STREQ(VideoModeName(VideoMode::kVga), "vga");
}

TEST_F(AdapterTest, HerculesEntry_RecordsPortsAndKeepsMemory) {
  adapter_.Segment(kSegmentB800)[100] = 0x5A;
  EnterHercules(adapter_);
  EXPECT_EQ(adapter_.mode(), VideoMode::kHercules);
  EXPECT_TRUE(adapter_.DisplayEnabled());
  EXPECT_EQ(adapter_.Segment(kSegmentB800)[100], 0x5A);
  // Event 25 is the data write for register 11, the last of the table.
  ASSERT_EQ(adapter_.events().size(), 27u);
  EXPECT_EQ(adapter_.events()[0], Port(0x3BF, 0x03));
  EXPECT_EQ(adapter_.events()[1], Port(0x3B8, 0x00));
  EXPECT_EQ(adapter_.events()[2], Port(0x3B6, 0));
  EXPECT_EQ(adapter_.events()[3], Port(0x3B7, 0x35));
  EXPECT_EQ(adapter_.events()[25], Port(0x3B7, 0x00));
  EXPECT_EQ(adapter_.events()[26], Port(0x3B8, 0x8A));
  // Entering Hercules by ports goes around the graphics library, so no driver is loaded and no
  // heap is taken.
  EXPECT_FALSE(adapter_.GraphInitialised());
  EXPECT_EQ(heap_.FreeBytes(), heap_.CapacityBytes());
}

TEST_F(AdapterTest, HerculesBlankedText_ThenBiosMode3_IsText) {
  EnterHercules(adapter_);
  // Clearing the mode control leaves graphics and blanks the display; BIOS mode 3 then turns the
  // display back on.
  adapter_.OutPort(0x3B8, 0x00);
  EXPECT_EQ(adapter_.mode(), VideoMode::kText);
  EXPECT_FALSE(adapter_.DisplayEnabled());
  adapter_.BiosSetMode(3);
  EXPECT_EQ(adapter_.mode(), VideoMode::kText);
  EXPECT_TRUE(adapter_.DisplayEnabled());
  EXPECT_EQ(adapter_.events().back(), (Event{Kind::kBiosSetMode, 0, 3, GraphDriver::kCga, {}}));
}

TEST_F(AdapterTest, HerculesGraphicsWithoutConfigSwitch_StaysText) {
  // Without 0x03 written to 0x3BF first, the graphics bit of 0x3B8 is not honoured.
  adapter_.OutPort(0x3B8, 0x8A);
  EXPECT_EQ(adapter_.mode(), VideoMode::kText);
}

TEST_F(AdapterTest, BiosMode3FromHercules_IsText) {
  EnterHercules(adapter_);
  adapter_.BiosSetMode(3);
  EXPECT_EQ(adapter_.mode(), VideoMode::kText);
}

struct DriverCase {
  GraphDriver driver;
  VideoMode mode;
};

class GraphInitTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(GraphInitTest, InitTakesDriverMemoryClearsVideoAndResetsPalette) {
  Heap heap(100 * 1024);
  Adapter adapter;
  std::span<std::uint8_t> b800 = adapter.Segment(kSegmentB800);
  std::span<std::uint8_t> a000 = adapter.Segment(kSegmentA000);
  std::fill(b800.begin(), b800.end(), 0xFF);
  std::fill(a000.begin(), a000.end(), 0xFF);
  // Changed before GraphInit so that the palette reset shows in register 15.
  adapter.BiosSetPaletteRegister(15, 0x0E);

  adapter.GraphInit(GetParam().driver, "C:\\CONF", heap);

  EXPECT_EQ(adapter.mode(), GetParam().mode);
  EXPECT_TRUE(adapter.GraphInitialised());
  // Exactly one driver's worth of bytes is held while graphics are on.
  EXPECT_EQ(heap.FreeBytes(), heap.CapacityBytes() - kGraphicsDriverBytes);
  EXPECT_EQ(adapter.events().back(),
            (Event{Kind::kGraphInit, 0, 0, GetParam().driver, "C:\\CONF"}));
  for (int reg = 0; reg < 16; ++reg) EXPECT_EQ(adapter.PaletteRegister(reg), kDefaultPalette[reg]);
  if (GetParam().mode == VideoMode::kCga) {
    // The CGA mode set clears its 16 KiB and nothing else.
    EXPECT_TRUE(AllZero(b800.first(16 * 1024)));
    EXPECT_EQ(b800[16 * 1024], 0xFF);
    EXPECT_EQ(a000[0], 0xFF);
  } else {
    // The EGA and VGA mode sets clear all 64 KiB of A000 and leave B800 as it was.
    EXPECT_TRUE(AllZero(a000));
    EXPECT_EQ(b800[0], 0xFF);
  }

  adapter.GraphRestoreCrtMode();
  EXPECT_EQ(adapter.mode(), VideoMode::kText);
  adapter.GraphClose(heap);
  EXPECT_FALSE(adapter.GraphInitialised());
  EXPECT_EQ(heap.FreeBytes(), heap.CapacityBytes());
  // The largest free block equalling capacity shows the driver's block came back whole, leaving
  // the heap unsplit.
  EXPECT_EQ(heap.LargestFreeBlock(), heap.CapacityBytes());
  ASSERT_GE(adapter.events().size(), 2u);
  // Restore and then close are logged as the last two events, in that order.
  EXPECT_EQ(adapter.events()[adapter.events().size() - 2].kind, Kind::kGraphRestoreCrt);
  EXPECT_EQ(adapter.events().back().kind, Kind::kGraphClose);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GraphInitTest,
                         ::testing::Values(DriverCase{GraphDriver::kCga, VideoMode::kCga},
                                           DriverCase{GraphDriver::kEga, VideoMode::kEga},
                                           DriverCase{GraphDriver::kVga, VideoMode::kVga}));

// Closing with no driver loaded still logs the call, but it frees no heap and does not leave the
// Hercules mode.
TEST_F(AdapterTest, GraphCloseWithoutInit_ChangesNothing) {
  EnterHercules(adapter_);
  adapter_.GraphClose(heap_);
  EXPECT_EQ(adapter_.mode(), VideoMode::kHercules);
  EXPECT_EQ(heap_.FreeBytes(), heap_.CapacityBytes());
  EXPECT_EQ(adapter_.events().back().kind, Kind::kGraphClose);
}

// GraphClose alone also returns the adapter to text.
TEST_F(AdapterTest, GraphCloseWithoutRestore_LeavesGraphicsToo) {
  adapter_.GraphInit(GraphDriver::kVga, "", heap_);
  adapter_.GraphClose(heap_);
  EXPECT_EQ(adapter_.mode(), VideoMode::kText);
  EXPECT_EQ(heap_.FreeBytes(), heap_.CapacityBytes());
}

// Five rounds of two drivers each; any bytes a close failed to return would add up here.
TEST_F(AdapterTest, ModeChangesThroughText_ReturnEveryDriver) {
  for (int round = 0; round < 5; ++round) {
    adapter_.GraphInit(GraphDriver::kEga, "", heap_);
    adapter_.GraphRestoreCrtMode();
    adapter_.GraphClose(heap_);
    adapter_.GraphInit(GraphDriver::kCga, "", heap_);
    adapter_.GraphRestoreCrtMode();
    adapter_.GraphClose(heap_);
  }
  EXPECT_EQ(heap_.FreeBytes(), heap_.CapacityBytes());
}

TEST_F(AdapterTest, InitTwice_HoldsOneDriver) {
  adapter_.GraphInit(GraphDriver::kEga, "", heap_);
  // The second init releases the EGA driver first, so the free bytes drop by one driver, not two.
  adapter_.GraphInit(GraphDriver::kVga, "", heap_);
  EXPECT_EQ(adapter_.mode(), VideoMode::kVga);
  EXPECT_EQ(heap_.FreeBytes(), heap_.CapacityBytes() - kGraphicsDriverBytes);
  adapter_.GraphClose(heap_);
  EXPECT_EQ(heap_.FreeBytes(), heap_.CapacityBytes());
}

TEST(AdapterHeap, InitWithoutRoomForDriver_ReportsItAndChangesNothing) {
  // Room for everything but the driver: the library says so and the
  // program goes on; no mode, no cleared memory, no heap taken.
  Heap heap(kGraphicsDriverBytes - 1);
  Adapter adapter;
  std::span<std::uint8_t> a000 = adapter.Segment(kSegmentA000);
  std::fill(a000.begin(), a000.end(), 0x5A);
  // The false return is the only report. A000 keeps its 0x5A fill at both ends, so no mode set
  // ran.
  EXPECT_FALSE(adapter.GraphInit(GraphDriver::kEga, "C:\\CONF", heap));
  EXPECT_EQ(adapter.mode(), VideoMode::kText);
  EXPECT_FALSE(adapter.GraphInitialised());
  EXPECT_EQ(a000[0], 0x5A);
  EXPECT_EQ(a000[a000.size() - 1], 0x5A);
  EXPECT_EQ(heap.FreeBytes(), heap.CapacityBytes());
  EXPECT_EQ(adapter.events().back(),
            (Event{Kind::kGraphInit, 0, 0, GraphDriver::kEga, "C:\\CONF"}));

  // Restore and close after a failed init must not hand back bytes that were never taken.
  adapter.GraphRestoreCrtMode();
  adapter.GraphClose(heap);
  EXPECT_EQ(heap.FreeBytes(), heap.CapacityBytes());
}

TEST(AdapterHeap, InitAgainInTheRoomOfItsOwnDriver_Fits) {
  // A second initialise gives the first driver's memory back before it
  // takes the memory of the second.
  Heap heap(kGraphicsDriverBytes + 100);
  Adapter adapter;
  ASSERT_TRUE(adapter.GraphInit(GraphDriver::kVga, "", heap));
  // With only 100 spare bytes, this fits only if the first driver's block is freed before the
  // second is taken.
  EXPECT_TRUE(adapter.GraphInit(GraphDriver::kEga, "", heap));
  EXPECT_EQ(adapter.mode(), VideoMode::kEga);
  adapter.GraphClose(heap);
  EXPECT_EQ(heap.FreeBytes(), heap.CapacityBytes());
}

TEST_F(AdapterTest, PaletteRegister_RecordedAndSet) {
  adapter_.GraphInit(GraphDriver::kEga, "", heap_);
  // Drops the GraphInit events so that only the palette calls remain to compare.
  adapter_.ClearEvents();
  adapter_.BiosSetPaletteRegister(0, 1);
  adapter_.BiosSetPaletteRegister(15, 14);
  EXPECT_EQ(adapter_.PaletteRegister(0), 1);
  EXPECT_EQ(adapter_.PaletteRegister(15), 14);
  std::vector<Event> expected = {{Kind::kBiosSetPalette, 0, 1, GraphDriver::kCga, {}},
                                 {Kind::kBiosSetPalette, 15, 14, GraphDriver::kCga, {}}};
  EXPECT_EQ(adapter_.events(), expected);
}

TEST_F(AdapterTest, PaletteRegister_OutOfRangeIgnoredAndValueSixBits) {
  // Register 16 is past the last of the sixteen and leaves every register at its default.
  adapter_.BiosSetPaletteRegister(16, 0x3F);
  for (int reg = 0; reg < 16; ++reg) EXPECT_EQ(adapter_.PaletteRegister(reg), kDefaultPalette[reg]);
  // Values keep their low six bits, so 0xFF is stored as 0x3F.
  adapter_.BiosSetPaletteRegister(15, 0xFF);
  EXPECT_EQ(adapter_.PaletteRegister(15), 0x3F);
}

TEST_F(AdapterTest, BiosGraphicsModes_ClearUnlessBit7) {
  std::span<std::uint8_t> a000 = adapter_.Segment(kSegmentA000);
  a000[5] = 0x77;
  adapter_.BiosSetMode(0x90);  // 640 x 350 with bit 7: keep memory
  EXPECT_EQ(adapter_.mode(), VideoMode::kEga);
  EXPECT_EQ(a000[5], 0x77);
  // Mode 0x12 without bit 7 selects VGA and clears A000, so the byte at offset 5 reads 0.
  adapter_.BiosSetMode(0x12);
  EXPECT_EQ(adapter_.mode(), VideoMode::kVga);
  EXPECT_EQ(a000[5], 0);
  adapter_.BiosSetMode(0x13);  // a mode this adapter lacks: nothing changes
  EXPECT_EQ(adapter_.mode(), VideoMode::kVga);
}

}  // namespace
}  // namespace pc
