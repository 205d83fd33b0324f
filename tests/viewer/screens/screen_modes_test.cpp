/*
 * Checks graphics mode switching through EnterGraphicsMode, LeaveGraphicsMode, VideoSegment and
 * CopyToVideo. The fixture's adapter records each port write, BIOS call and graphics library call
 * as an AdapterEvent, so tests compare exact sequences. Hercules is entered by direct port writes,
 * while cga, ega and vga go through the graphics library, whose driver takes heap memory. Tests
 * cover re-entering the same mode, switching modes through text, unknown names, leaving, and a
 * driver that does not fit in the heap.
 */
#include "viewer/screens/screen_modes.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "viewer/display/display_fixture.h"
#include "viewer/display/picture_display.h"

namespace zorivan::testing {
namespace {

using Kind = pc::AdapterEvent::Kind;

// Builders for expected events; fields an event kind does not use get kCga and an empty directory,
// so the events compare equal to the recorded ones.
pc::AdapterEvent Port(std::uint16_t port, std::uint8_t value) {
  return {Kind::kPortWrite, port, value, pc::GraphDriver::kCga, {}};
}
pc::AdapterEvent Init(pc::GraphDriver driver, const std::string& directory) {
  return {Kind::kGraphInit, 0, 0, driver, directory};
}
pc::AdapterEvent Simple(Kind kind) { return {kind, 0, 0, pc::GraphDriver::kCga, {}}; }
pc::AdapterEvent Palette(std::uint8_t reg, std::uint8_t value) {
  return {Kind::kBiosSetPalette, reg, value, pc::GraphDriver::kCga, {}};
}

using ScreenModesTest = DisplayTest;

TEST_F(ScreenModesTest, HerculesEntry_WritesTwentySevenPortValuesInOrder) {
  Viewer& viewer = StartDisplay("hercules");
  EnterGraphicsMode(viewer, "hercules");

  // Two mode writes, then 12 index/value pairs to 0x3B6 and 0x3B7, then one final write: 2 + 24 +
  // 1 = 27.
  std::vector<pc::AdapterEvent> expected = {Port(0x3BF, 0x03), Port(0x3B8, 0x00)};
  const std::uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  for (std::uint8_t i = 0; i < 12; ++i) {
    expected.push_back(Port(0x3B6, i));
    expected.push_back(Port(0x3B7, crtc[i]));
  }
  expected.push_back(Port(0x3B8, 0x8A));
  ASSERT_EQ(expected.size(), 27u);
  EXPECT_EQ(machine_->adapter.events(), expected);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kHercules);
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(viewer.current_graphics_mode, "hercules");
  // Hercules entry bypasses the graphics library, so no driver is initialised.
  EXPECT_FALSE(machine_->adapter.GraphInitialised());
}

struct LibraryModeCase {
  const char* name;
  pc::GraphDriver driver;
  pc::VideoMode mode;
  // Whether entering the mode also programs palette registers.
  bool sets_colours;
};

class LibraryModeTest : public DisplayTest,
                        public ::testing::WithParamInterface<LibraryModeCase> {};

TEST_P(LibraryModeTest, Entry_InitialisesDriverFromConfigDirectoryAndSetsColoursForEgaVga) {
  const LibraryModeCase& mode_case = GetParam();
  // The third argument gives the program arguments; the first, C:\CONF, is the directory passed to
  // the driver initialisation.
  Viewer& viewer = StartDisplay("vga", "", {"C:\\CONF", "A.PIC"});
  viewer.foreground_colour = 14;
  viewer.background_colour = 1;
  EnterGraphicsMode(viewer, mode_case.name);

  std::vector<pc::AdapterEvent> expected = {Init(mode_case.driver, "C:\\CONF")};
  if (mode_case.sets_colours) {
    // Register 0 (clear pixels) first, then 15 (set pixels), values as given.
    expected.push_back(Palette(0, 1));
    expected.push_back(Palette(15, 14));
  }
  EXPECT_EQ(machine_->adapter.events(), expected);
  EXPECT_EQ(machine_->adapter.mode(), mode_case.mode);
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(viewer.current_graphics_mode, mode_case.name);
  // The adapter keeps the palette values written, readable per register.
  if (mode_case.sets_colours) {
    EXPECT_EQ(machine_->adapter.PaletteRegister(15), 14);
    EXPECT_EQ(machine_->adapter.PaletteRegister(0), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LibraryModeTest,
    ::testing::Values(LibraryModeCase{"cga", pc::GraphDriver::kCga, pc::VideoMode::kCga, false},
                      LibraryModeCase{"ega", pc::GraphDriver::kEga, pc::VideoMode::kEga, true},
                      LibraryModeCase{"vga", pc::GraphDriver::kVga, pc::VideoMode::kVga, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenModesTest, NoArguments_DriverDirectoryIsEmpty) {
  // With no arguments the init call still happens, with an empty directory.
  Viewer& viewer = StartDisplay("ega", "", {});
  EnterGraphicsMode(viewer, "cga");
  ASSERT_EQ(machine_->adapter.events().size(), 1u);
  EXPECT_EQ(machine_->adapter.events()[0], Init(pc::GraphDriver::kCga, ""));
}

TEST_F(ScreenModesTest, EgaTwice_SecondEntryDoesNothingAndKeepsPicture) {
  Viewer& viewer = StartDisplay("ega");
  EnterGraphicsMode(viewer, "ega");
  machine_->adapter.Segment(pc::kSegmentA000)[100] = 0x5A;
  machine_->adapter.ClearEvents();
  // Counting heap allocations shows the second entry allocates nothing.
  const std::size_t allocations = machine_->heap.AllocationCount();

  EnterGraphicsMode(viewer, "ega");

  EXPECT_TRUE(machine_->adapter.events().empty());
  EXPECT_EQ(machine_->adapter.Segment(pc::kSegmentA000)[100], 0x5A);
  EXPECT_EQ(machine_->heap.AllocationCount(), allocations);
  EXPECT_TRUE(viewer.graphics_on);
}

TEST_F(ScreenModesTest, CgaWhileEgaOn_RestoresTextShutsDownThenEntersCga) {
  Viewer& viewer = StartDisplay("ega");
  EnterGraphicsMode(viewer, "ega");
  machine_->adapter.ClearEvents();

  EnterGraphicsMode(viewer, "cga");

  // Switching library modes restores the text screen and closes the driver before initialising the
  // new one; C:\CONF comes from the fixture's default arguments.
  const std::vector<pc::AdapterEvent> expected = {Simple(Kind::kGraphRestoreCrt),
                                                  Simple(Kind::kGraphClose),
                                                  Init(pc::GraphDriver::kCga, "C:\\CONF")};
  EXPECT_EQ(machine_->adapter.events(), expected);
  EXPECT_EQ(viewer.current_graphics_mode, "cga");
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kCga);
}

TEST_F(ScreenModesTest, UnknownName_LeavesGraphicsEntersNothingAndKeepsName) {
  // Names are matched exactly, so upper case, empty and a trailing blank all count as unknown;
  // graphics is still left and the name is stored.
  for (const char* name : {"VGA", "", "ega "}) {
    SCOPED_TRACE(name);
    Viewer& viewer = StartDisplay("ega");
    EnterGraphicsMode(viewer, "ega");
    machine_->adapter.ClearEvents();

    EnterGraphicsMode(viewer, name);

    const std::vector<pc::AdapterEvent> expected = {Simple(Kind::kGraphRestoreCrt),
                                                    Simple(Kind::kGraphClose)};
    EXPECT_EQ(machine_->adapter.events(), expected);
    EXPECT_FALSE(viewer.graphics_on);
    EXPECT_EQ(viewer.current_graphics_mode, name);
    EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
  }
}

// On the text screen an unknown name produces no events at all.
TEST_F(ScreenModesTest, UnknownNameOnTextScreen_TouchesNoHardware) {
  Viewer& viewer = StartDisplay("vga");
  EnterGraphicsMode(viewer, "VGA");
  EXPECT_TRUE(machine_->adapter.events().empty());
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(viewer.current_graphics_mode, "VGA");
}

TEST_F(ScreenModesTest, LeaveOnTextScreen_NoBiosNoLibraryCall) {
  Viewer& viewer = StartDisplay("hercules");
  LeaveGraphicsMode(viewer);
  EXPECT_TRUE(machine_->adapter.events().empty());
}

TEST_F(ScreenModesTest, LeaveWithHerculesScreenType_SetsBiosTextMode) {
  Viewer& viewer = StartDisplay("hercules");
  EnterGraphicsMode(viewer, "hercules");
  machine_->adapter.ClearEvents();

  LeaveGraphicsMode(viewer);

  ASSERT_FALSE(machine_->adapter.events().empty());
  // Hercules is left through a BIOS set-mode call with value 3 rather than the library's restore.
  EXPECT_EQ(machine_->adapter.events()[0],
            (pc::AdapterEvent{Kind::kBiosSetMode, 0, 3, pc::GraphDriver::kCga, {}}));
  for (const pc::AdapterEvent& event : machine_->adapter.events()) {
    EXPECT_NE(event.kind, Kind::kGraphRestoreCrt);
  }
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(viewer.current_graphics_mode, "hercules");  // kept, not cleared
}

TEST_F(ScreenModesTest, LeaveLibraryMode_ReturnsDriverMemoryToHeap) {
  Viewer& viewer = StartDisplay("vga");
  const std::size_t free_before = machine_->heap.FreeBytes();

  EnterGraphicsMode(viewer, "vga");
  // kGraphicsDriverBytes leave the heap while a library mode is on; switching from vga to ega
  // frees the first driver before taking the next.
  EXPECT_EQ(machine_->heap.FreeBytes(), free_before - pc::kGraphicsDriverBytes);
  EnterGraphicsMode(viewer, "ega");  // through the text screen: one driver at a time
  EXPECT_EQ(machine_->heap.FreeBytes(), free_before - pc::kGraphicsDriverBytes);
  LeaveGraphicsMode(viewer);

  EXPECT_EQ(machine_->heap.FreeBytes(), free_before);
  EXPECT_FALSE(machine_->adapter.GraphInitialised());
}

TEST_F(ScreenModesTest, DriverThatDoesNotFit_ModeCountsAsOnButTheScreenStaysTextAndSaysWhy) {
  for (const char* mode : {"cga", "ega", "vga"}) {
    SCOPED_TRACE(mode);
    Viewer& viewer = StartDisplay(mode);
    GiveBuffer(1, AdapterKind::kCga, 0xFF);
    GiveBuffer(1, AdapterKind::kEga, 0xFF);
    GiveBuffer(1, AdapterKind::kVga, 0xFF);
    viewer.Slot(1).picture_type = mode;
    // Everything but the driver's room is taken.
    std::span<std::uint8_t> rest =
        machine_->heap.Allocate(machine_->heap.LargestFreeBlock() - (pc::kGraphicsDriverBytes - 1));
    const std::size_t free_before = machine_->heap.FreeBytes();

    EnterGraphicsMode(viewer, mode);
    // The mode counts as on although the adapter stays in text, and the status explains why.
    EXPECT_TRUE(viewer.graphics_on);
    EXPECT_EQ(viewer.current_graphics_mode, mode);
    EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
    EXPECT_EQ(viewer.status_message, "Not enough memory for the graphics driver");

    // Each picture meant for the mode is told again, and is not shown.
    DisplaySlot(viewer, 1);
    EXPECT_EQ(viewer.status_message, "Not enough memory for the graphics driver");
    EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
    // An empty render means nothing was drawn.
    EXPECT_TRUE(machine_->adapter.Render().rgb.empty());

    LeaveGraphicsMode(viewer);
    EXPECT_FALSE(viewer.graphics_on);
    // Leaving frees nothing extra, since no driver was loaded.
    EXPECT_EQ(machine_->heap.FreeBytes(), free_before);
    machine_->heap.Free(rest);

    // With room again, the next entry loads the driver.
    viewer.status_message.clear();
    EnterGraphicsMode(viewer, mode);
    // Once rest is freed, the same entry succeeds and sets no message.
    EXPECT_NE(machine_->adapter.mode(), pc::VideoMode::kText);
    EXPECT_EQ(viewer.status_message, "");
  }
}

TEST_F(ScreenModesTest, VideoSegment_ByKind) {
  EXPECT_EQ(VideoSegment(AdapterKind::kHercules), 0xB800);
  EXPECT_EQ(VideoSegment(AdapterKind::kCga), 0xB800);
  EXPECT_EQ(VideoSegment(AdapterKind::kEga), 0xA000);
  EXPECT_EQ(VideoSegment(AdapterKind::kVga), 0xA000);
}

TEST_F(ScreenModesTest, CopyToVideo_CopiesCountBytesAndNeverReadsPastBuffer) {
  Viewer& viewer = StartDisplay("vga");
  std::vector<std::uint8_t> buffer(100, 0x77);
  std::span<std::uint8_t> video = machine_->adapter.Segment(pc::kSegmentA000);

  // 60 of the 100 bytes: bytes 0 to 59 are copied and byte 60 stays zero.
  CopyToVideo(viewer, AdapterKind::kVga, buffer, 60);
  EXPECT_EQ(video[59], 0x77);
  EXPECT_EQ(video[60], 0x00);

  // A count larger than the buffer stops at the buffer's end.
  CopyToVideo(viewer, AdapterKind::kEga, buffer, 50000);
  EXPECT_EQ(video[99], 0x77);
  EXPECT_EQ(video[100], 0x00);
}

}  // namespace
}  // namespace zorivan::testing
