/*
 * Tests the viewer's browsing commands on a headless machine whose keyboard script delivers a key
 * at a set clock time, such as Esc at 2300 ms for "+2300 Esc". FrameDelayMs turns a show speed
 * into a per-picture delay. ToggleTag flips a slot's tag and redraws only that slot's line of the
 * picture list. CycleTagged shows tagged slots in turn until a key arrives, and ShowNextSlot and
 * ShowPreviousSlot step to the next loaded slot. The fixture's recorded frames give the first byte
 * and clock time of each picture shown.
 */
#include "viewer/display/browsing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "viewer/display/display_fixture.h"
#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan::testing {
namespace {

// The exact status text set when a command reaches a slot that holds no picture.
constexpr const char* kNoPicture = "No picture loaded for that key";
// The most clock time the scan over ten slots can add to a frame's delay:
// one key test a slot.
constexpr std::uint64_t kScanSlackMs = 11 * pc::kPollCostMs;

// One speed and the delay FrameDelayMs must return for it.
struct DelayCase {
  double speed;
  std::uint16_t delay_ms;
};

class FrameDelayTest : public ::testing::TestWithParam<DelayCase> {};

// The delay is 1000 / speed rounded half up: 3 gives 333.3, so 333; 400 gives 2.5, so 3; and 2001
// gives just under 0.5, so 0. The table also expects 0 for 0.05 and below, for zero, negative,
// huge, infinite and NaN speeds. A speed of 0.0500001 still gives 20000.
TEST_P(FrameDelayTest, FrameDelayMs_NearestMillisecondHalfUp) {
  EXPECT_EQ(FrameDelayMs(GetParam().speed), GetParam().delay_ms) << "speed " << GetParam().speed;
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, FrameDelayTest,
    ::testing::Values(DelayCase{1, 1000}, DelayCase{3, 333}, DelayCase{6, 167}, DelayCase{10, 100},
                      DelayCase{16, 63}, DelayCase{0.5, 2000}, DelayCase{2, 500}, DelayCase{999, 1},
                      DelayCase{400, 3},                       // 2.5 rounds up
                      DelayCase{2000, 1}, DelayCase{2001, 0},  // 0.5 up, just under down
                      DelayCase{0.0500001, 20000}, DelayCase{0.05, 0}, DelayCase{0.01, 0},
                      DelayCase{0, 0}, DelayCase{-1, 0}, DelayCase{-0.5, 0}, DelayCase{1e12, 0},
                      DelayCase{std::numeric_limits<double>::infinity(), 0},
                      DelayCase{std::nan(""), 0}));

// ---- ToggleTag --------------------------------------------------------------

class ToggleTagTest : public DisplayTest {
 protected:
  // Attributes of row `row` (from 1), columns `from` to `to` (from 1), all
  // equal to `attribute`.
  void ExpectAttributes(int row, int from, int to, std::uint8_t attribute) {
    // Columns and rows are counted from 1 here but from 0 by screen.At, hence the minus ones.
    for (int column = from; column <= to; ++column) {
      EXPECT_EQ(machine_->screen.At(column - 1, row - 1).attribute, attribute)
          << "row " << row << " column " << column;
    }
  }
};

// Slot n's line is row n + 7. The command window is set to rows 18 to 24 first, so the test shows
// that ToggleTag writes outside the current window. A tagged line is 0x17 from column 1 to the end
// of the name, column 20.
TEST_F(ToggleTagTest, SlotOne_TaggedLineAllLightGreyOnRowEight) {
  Viewer& viewer = StartDisplay("vga");
  viewer.Slot(1).file_name = "C:\\PICS\\A.PIC";
  viewer.console.Window(1, 18, 80, 24);

  ToggleTag(viewer, 1);

  EXPECT_TRUE(viewer.Slot(1).tagged);
  EXPECT_EQ(Row(8), "F 1    C:\\PICS\\A.PIC");
  ExpectAttributes(8, 1, 20, 0x17);
}

// Untagging slot 10 redraws row 17 with the three-character key label in 0x17. Columns 4 to 15,
// the spaces plus the name, are drawn in 0x1E.
TEST_F(ToggleTagTest, SlotTen_UntaggedNameYellowOnRowSeventeen) {
  Viewer& viewer = StartDisplay("vga");
  viewer.Slot(10).file_name = "C:\\J.PIC";
  viewer.Slot(10).tagged = true;

  ToggleTag(viewer, 10);

  EXPECT_FALSE(viewer.Slot(10).tagged);
  EXPECT_EQ(Row(17), "F10    C:\\J.PIC");
  ExpectAttributes(17, 1, 3, 0x17);
  ExpectAttributes(17, 4, 15, 0x1E);
}

// Toggling twice must leave row 12 (index 11), slot 5's line, cell for cell as DrawPictureList
// drew it.
TEST_F(ToggleTagTest, Twice_SameFlagAndSameLineAsListScreen) {
  Viewer& viewer = StartDisplay("vga");
  viewer.Slot(5).file_name = "C:\\E.CMP";
  DrawPictureList(viewer);
  std::vector<pc::Cell> before;
  for (int column = 0; column < pc::kTextColumns; ++column) {
    before.push_back(machine_->screen.At(column, 11));
  }

  ToggleTag(viewer, 5);
  ToggleTag(viewer, 5);

  EXPECT_FALSE(viewer.Slot(5).tagged);
  for (int column = 0; column < pc::kTextColumns; ++column) {
    EXPECT_EQ(machine_->screen.At(column, 11).character, before[column].character);
    EXPECT_EQ(machine_->screen.At(column, 11).attribute, before[column].attribute)
        << "column " << column + 1;
  }
}

// After the redraw, the command window's bounds, the cursor inside it and a text colour of 14 in
// the low nibble must be back.
TEST_F(ToggleTagTest, Afterwards_CommandWindowCursorRestoredAndYellowText) {
  Viewer& viewer = StartDisplay("vga");
  viewer.console.Window(1, 18, 80, 24);
  viewer.console.GotoXY(7, 3);

  ToggleTag(viewer, 4);

  EXPECT_EQ(viewer.console.window_top(), 18);
  EXPECT_EQ(viewer.console.window_bottom(), 24);
  EXPECT_EQ(viewer.console.WhereX(), 7);
  EXPECT_EQ(viewer.console.WhereY(), 3);
  EXPECT_EQ(viewer.console.attribute() & 0x0F, 14);
}

// While a picture is shown, only the tag flag changes: no adapter events, no leaving graphics and
// no change to the status.
TEST_F(ToggleTagTest, WhilePictureShown_StaysInGraphicsAndKeepsStatus) {
  Viewer& viewer = StartDisplay("ega");
  EnterGraphicsMode(viewer, "ega");
  machine_->adapter.ClearEvents();
  viewer.status_message = "kept";

  ToggleTag(viewer, 2);

  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_TRUE(machine_->adapter.events().empty());
  EXPECT_EQ(viewer.status_message, "kept");
  EXPECT_TRUE(viewer.Slot(2).tagged);
}

// ---- CycleTagged ------------------------------------------------------------

TEST_F(DisplayTest, Cycle_TaggedThreeAndSevenAlternateWithFrameDelay) {
  // Speed 2 gives 500 ms a frame. Frames alternate slot 3, slot 7, starting with 3, and each gap
  // is the delay plus at most one key test per slot scanned. Esc at 2300 ms falls inside the last
  // frame's delay, so that frame starts before 2300 and ends at or after it.
  Viewer& viewer = StartDisplay("ega", "+2300 Esc");
  for (int slot = 1; slot <= 10; ++slot)
    GivePicture(slot, AdapterKind::kEga, static_cast<std::uint8_t>(slot));
  viewer.Slot(3).tagged = true;
  viewer.Slot(7).tagged = true;

  CycleTagged(viewer, 2);

  const std::vector<ShownFrame> frames = PictureFrames();
  ASSERT_GE(frames.size(), 4u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].first_byte, i % 2 == 0 ? 3 : 7) << "frame " << i;
    if (i > 0) {
      const std::uint64_t gap = frames[i].at_ms - frames[i - 1].at_ms;
      EXPECT_GE(gap, 500u);
      EXPECT_LE(gap, 500u + kScanSlackMs);
    }
  }
  // The key arrived during the last frame's delay; it is left for the reader.
  EXPECT_GE(machine_->clock.now_ms, 2300u);
  EXPECT_LT(frames.back().at_ms, 2300u);
  EXPECT_GE(frames.back().at_ms + 500, 2300u);
  ASSERT_TRUE(machine_->keyboard.Available());
  EXPECT_EQ(machine_->keyboard.Take(), 0x1B);
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(viewer.current_slot, 1);  // cycling never moves it
}

// The adapter's event record is capped at kAdapterEventLimit. At least one graphics init must
// still be in it after some 4,000 mode switches.
TEST_F(DisplayTest, Cycle_LongShowOfTwoKinds_AdapterRecordStaysBounded) {
  // Two tagged slots of different kinds switch the graphics mode every
  // frame: 400,000 ms at 100 ms a frame is some 4,000 mode switches.
  Viewer& viewer = StartDisplay("vga", "+400000 Esc");
  GivePicture(1, AdapterKind::kEga, 1);
  GivePicture(2, AdapterKind::kVga, 2);
  viewer.Slot(1).tagged = true;
  viewer.Slot(2).tagged = true;

  CycleTagged(viewer, 10);

  EXPECT_GE(machine_->clock.now_ms, 400000u);
  ASSERT_GE(PictureFrames().size(), 3500u);
  EXPECT_LE(machine_->adapter.events().size(), pc::kAdapterEventLimit);
  // The record keeps the latest events: the last frame's mode entry is there.
  const auto& events = machine_->adapter.events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const pc::AdapterEvent& event) {
    return event.kind == pc::AdapterEvent::Kind::kGraphInit;
  }));
  EXPECT_EQ(machine_->keyboard.Take(), 0x1B);
}

// Each of these speeds gives a delay of 0, so consecutive frames are at most the scan cost apart.
TEST_F(DisplayTest, Cycle_SlowSpeedsWaitNothingBetweenPictures) {
  for (double speed : {-1.0, 0.0, 0.05}) {
    SCOPED_TRACE(speed);
    Viewer& viewer = StartDisplay("vga", "+200 q");
    GivePicture(2, AdapterKind::kVga, 2);
    GivePicture(9, AdapterKind::kVga, 9);
    viewer.Slot(2).tagged = true;
    viewer.Slot(9).tagged = true;

    CycleTagged(viewer, speed);

    const std::vector<ShownFrame> frames = PictureFrames();
    ASSERT_GE(frames.size(), 10u);
    for (std::size_t i = 1; i < frames.size(); ++i) {
      EXPECT_LE(frames[i].at_ms - frames[i - 1].at_ms, kScanSlackMs);
    }
  }
}

// With no tagged slot, the scan tests the key once per slot without showing anything. When the key
// is seen, the slot reached is shown once with its delay of 1000 / 4 = 250 ms. The number of tests
// done by 25 ms, less one, taken modulo 10, plus one, gives that slot.
TEST_F(DisplayTest, Cycle_NothingTagged_ShowsSlotReachedWhenKeyArrivesThenEnds) {
  Viewer& viewer = StartDisplay("ega", "+25 x");
  for (int slot = 1; slot <= 10; ++slot)
    GivePicture(slot, AdapterKind::kEga, static_cast<std::uint8_t>(slot));

  CycleTagged(viewer, 4);

  // One key test a slot, from slot 1 on: the key is seen at the slot the
  // scan had reached at that time.
  const std::vector<ShownFrame> frames = PictureFrames();
  ASSERT_EQ(frames.size(), 1u);
  // The number of key tests done by 25 ms, less one, modulo 10, plus one, is the slot from 1 to 10
  // the scan had reached.
  const int reached = static_cast<int>(((25 / pc::kPollCostMs) - 1) % 10) + 1;
  EXPECT_EQ(frames[0].first_byte, reached);
  EXPECT_GE(machine_->clock.now_ms, frames[0].at_ms + 250);  // its delay was waited
  EXPECT_TRUE(machine_->keyboard.Available());
  EXPECT_TRUE(viewer.graphics_on);
}

// The key script, whether the cycle must end on the text screen, the status expected then, and the
// first bytes of the pictures shown.
struct CycleEndCase {
  const char* script;
  bool ends_on_text;
  const char* message;
  std::vector<int> shown;
};

class CycleEndTest : public DisplayTest, public ::testing::WithParamInterface<CycleEndCase> {};

// Slot 3 holds a picture and slot 7 is tagged but empty, at 1000 ms a slot. Esc at 500 ms stops
// during slot 3. At 1500 ms the empty slot 7 has set the message and switched to text. At 2500 ms
// slot 3 has been shown again, back in graphics with the message cleared.
TEST_P(CycleEndTest, TaggedEmptySlot_SetsMessageButCycleGoesOn) {
  const CycleEndCase& c = GetParam();
  Viewer& viewer = StartDisplay("ega", c.script);
  GivePicture(3, AdapterKind::kEga, 3);
  viewer.Slot(3).tagged = true;
  viewer.Slot(7).tagged = true;  // holds nothing

  CycleTagged(viewer, 1);  // 1000 ms a slot

  EXPECT_EQ(ShownBytes(), c.shown);
  EXPECT_EQ(viewer.status_message, c.message);
  EXPECT_EQ(viewer.graphics_on, !c.ends_on_text);
  EXPECT_EQ(machine_->adapter.mode() == pc::VideoMode::kText, c.ends_on_text);
}

INSTANTIATE_TEST_SUITE_P(Stops, CycleEndTest,
                         ::testing::Values(CycleEndCase{"+500 Esc", false, "", {3}},
                                           CycleEndCase{"+1500 Esc", true, kNoPicture, {3}},
                                           CycleEndCase{"+2500 Esc", false, "", {3, 3}}));

// ---- ShowNextSlot / ShowPreviousSlot ----------------------------------------

struct StepCase {
  // The slot current before the step, the slots given pictures, the direction, and the slot the
  // step must reach.
  int current;
  std::vector<int> loaded;
  bool next;
  int expected;
};

class StepSlotTest : public DisplayTest, public ::testing::WithParamInterface<StepCase> {};

// Stepping skips empty slots and wraps past 10 to 1 and past 1 to 10. When the current slot is the
// only loaded one, it stays. A long key delay shows the step never waits for a key.
TEST_P(StepSlotTest, Arrow_SkipsEmptySlotsAndWraps) {
  const StepCase& c = GetParam();
  Viewer& viewer = StartDisplay("vga", "+5000 Esc");
  for (int slot : c.loaded) GivePicture(slot, AdapterKind::kVga, static_cast<std::uint8_t>(slot));
  viewer.current_slot = c.current;

  if (c.next) {
    ShowNextSlot(viewer);
  } else {
    ShowPreviousSlot(viewer);
  }

  EXPECT_EQ(viewer.current_slot, c.expected);
  EXPECT_EQ(ShownBytes(), std::vector<int>{c.expected});
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_FALSE(machine_->keyboard.Available());  // no key was needed
}

INSTANTIATE_TEST_SUITE_P(Cases, StepSlotTest,
                         ::testing::Values(StepCase{10, {2, 10}, true, 2},
                                           StepCase{2, {2, 10}, false, 10},
                                           StepCase{4, {4}, true, 4}, StepCase{4, {4}, false, 4},
                                           StepCase{1, {10}, false, 10}, StepCase{10, {1}, true, 1},
                                           StepCase{5, {3, 6, 8}, true, 6},
                                           StepCase{5, {3, 6, 8}, false, 3}));

// The cga picture in slot 6 is reached from vga, so exactly one graphics init happens, into cga
// mode. Its first byte then appears at segment B800.
TEST_F(DisplayTest, Arrow_EntersSlotsOwnModeBeforeDisplay) {
  Viewer& viewer = StartDisplay("vga");
  GivePicture(6, AdapterKind::kCga, 6);
  viewer.current_slot = 5;

  ShowNextSlot(viewer);

  int inits = 0;
  for (const pc::AdapterEvent& event : machine_->adapter.events()) {
    if (event.kind == pc::AdapterEvent::Kind::kGraphInit) ++inits;
  }
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kCga);
  EXPECT_EQ(machine_->adapter.Segment(pc::kSegmentB800)[0], 6);
}

// With nothing loaded, the step sets the message, waits for the key at 30 ms without taking it,
// and ends in text mode with no frame shown.
TEST_F(DisplayTest, Arrow_NoPictureAnywhere_WaitsForKeyThenEndsOnTextScreen) {
  Viewer& viewer = StartDisplay("vga", "+30 Down");
  EnterGraphicsMode(viewer, "vga");
  viewer.current_slot = 3;

  ShowNextSlot(viewer);

  EXPECT_EQ(viewer.status_message, kNoPicture);
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
  EXPECT_GE(machine_->clock.now_ms, 30u);
  EXPECT_TRUE(machine_->keyboard.Available());  // the key is not taken
  EXPECT_TRUE(PictureFrames().empty());
}

}  // namespace
}  // namespace zorivan::testing
