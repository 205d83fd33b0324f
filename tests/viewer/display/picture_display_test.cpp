/*
 * Checks DisplaySlot, which switches the adapter to a graphics mode and copies a slot's picture
 * buffer into video memory, choosing both from the screen type and the slot's picture type. A
 * parameter table sets the screen type, the picture type in slot 4 and which kind buffers that
 * slot holds. It then checks the status message, the adapter mode and the video bytes. Each buffer
 * is filled with a byte unique to its kind, so the copied bytes reveal which buffer went to the
 * screen. Further tests cover showing a slot twice, a failure while a picture is up, and slot
 * numbers outside 1 to 10.
 */
#include "viewer/display/picture_display.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/display/display_fixture.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan::testing {
namespace {

// Allocated flags of a slot, one bit per kind.
enum Flags : unsigned { kNone = 0, kH = 1, kC = 2, kE = 4, kV = 8 };

// Status text for an empty picture type, a missing buffer of the needed kind, or a slot number out
// of range, as the cases below show.
constexpr const char* kNoPicture = "No picture loaded for that key";

// One table row: the screen type the viewer starts with, the picture type stored in slot 4, the
// bit set of buffers given to that slot, the expected status, and the kind name expected on
// screen.
struct DisplayCase {
  const char* screen_type;
  const char* picture_type;
  unsigned flags;
  const char* message;  // empty when the picture is shown
  const char* shown;    // the kind shown, or nullptr
};

// The fill byte of a slot's buffer of each kind, so that the copy shows
// which buffer went to the screen.
std::uint8_t FillOf(AdapterKind kind) {
  // Kind index k gives 0x41 + k, so index 2 gives 0x43; every kind gets its own nonzero byte,
  // distinct from the zero that untouched video memory holds.
  return static_cast<std::uint8_t>(0x41 + static_cast<int>(kind));
}

// Maps a kind name back to its AdapterKind by trying every index below kAdapterKindCount with
// KindName.
AdapterKind KindNamed(const std::string& name) {
  for (int k = 0; k < kAdapterKindCount; ++k) {
    if (name == KindName(static_cast<AdapterKind>(k))) return static_cast<AdapterKind>(k);
  }
  // An unknown name records a non-fatal failure and falls back to kHercules so the caller's
  // remaining checks still run.
  ADD_FAILURE() << "no kind " << name;
  return AdapterKind::kHercules;
}

pc::VideoMode ModeOf(AdapterKind kind) {
  switch (kind) {
    case AdapterKind::kHercules:
      return pc::VideoMode::kHercules;
    case AdapterKind::kCga:
      return pc::VideoMode::kCga;
    case AdapterKind::kEga:
      return pc::VideoMode::kEga;
    case AdapterKind::kVga:
      return pc::VideoMode::kVga;
  }
  // Reached only if kind holds a value outside the four enumerators handled above.
  return pc::VideoMode::kText;
}

class DisplayTableTest : public DisplayTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayTableTest, DisplaySlot_FollowsAdapterRules) {
  const DisplayCase& c = GetParam();
  Viewer& viewer = StartDisplay(c.screen_type);
  // Pre-set so the check below proves DisplaySlot replaces the message, even with the empty string
  // on success.
  viewer.status_message = "left over";
  PictureSlot& slot = viewer.Slot(4);
  slot.picture_type = c.picture_type;
  for (int k = 0; k < kAdapterKindCount; ++k) {
    // Bit k of flags gives slot 4 a buffer of kind index k filled with that kind's byte; flags 6
    // (kC | kE) sets bits 1 and 2, so two buffers are given.
    if (c.flags & (1u << k))
      GiveBuffer(4, static_cast<AdapterKind>(k), FillOf(static_cast<AdapterKind>(k)));
  }

  DisplaySlot(viewer, 4);

  EXPECT_EQ(viewer.status_message, c.message);
  // A null shown marks a refusal.
  if (c.shown == nullptr) {
    // A refusal changes neither the mode nor the video memory.
    EXPECT_TRUE(machine_->adapter.events().empty());
    EXPECT_FALSE(viewer.graphics_on);
    EXPECT_EQ(machine_->adapter.Segment(pc::kSegmentA000)[0], 0);
    EXPECT_EQ(machine_->adapter.Segment(pc::kSegmentB800)[0], 0);
    return;
  }
  // The expected kind name must also be what the viewer records as its current graphics mode.
  const AdapterKind kind = KindNamed(c.shown);
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(viewer.current_graphics_mode, c.shown);
  EXPECT_EQ(machine_->adapter.mode(), ModeOf(kind));
  std::span<std::uint8_t> video = machine_->adapter.Segment(VideoSegment(kind));
  const std::size_t bytes = static_cast<std::size_t>(ScreenBytes(kind));
  // The first and last of the ScreenBytes(kind) bytes carry the kind's fill and the byte just past
  // them stays zero, so the copy is exactly ScreenBytes long.
  EXPECT_EQ(video[0], FillOf(kind));
  EXPECT_EQ(video[bytes - 1], FillOf(kind));
  EXPECT_EQ(video[bytes], 0) << "copied more than ScreenBytes";
}

// The rows show precedence: a screen type is matched exactly, so "VGA" and "ega " are invalid
// before anything else; a picture type the adapter cannot show gives "Can't load ..." even with no
// buffers; only then does an empty type, or a missing buffer of the picture's own kind, give
// kNoPicture. EGA shows cga and ega pictures and VGA also vga, each from its own buffer, while a
// hercules picture on EGA counts as missing rather than refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayTableTest,
    ::testing::Values(
        // Hercules adapter.
        DisplayCase{"hercules", "hercules", kH, "", "hercules"},
        DisplayCase{"hercules", "hercules", kC | kE, kNoPicture, nullptr},
        DisplayCase{"hercules", "cga", kH, "Can't load cga pictures with Hercules graphics card.",
                    nullptr},
        DisplayCase{"hercules", "herc_ega", kH,
                    "Can't load herc_ega pictures with Hercules graphics card.", nullptr},
        DisplayCase{"hercules", "", kNone, kNoPicture, nullptr},
        // CGA adapter.
        DisplayCase{"cga", "cga", kC, "", "cga"},
        DisplayCase{"cga", "herc_ega", kC, "Can't load herc_ega pictures with CGA card.", nullptr},
        DisplayCase{"cga", "cga", kNone, kNoPicture, nullptr},
        DisplayCase{"cga", "", kNone, kNoPicture, nullptr},
        // EGA adapter.
        DisplayCase{"ega", "ega", kE | kC, "", "ega"},
        DisplayCase{"ega", "cga", kC | kE, "", "cga"},
        DisplayCase{"ega", "vga", kNone, "Can't load vga pictures with EGA card.", nullptr},
        DisplayCase{"ega", "vga", kE | kC, "Can't load vga pictures with EGA card.", nullptr},
        DisplayCase{"ega", "ega", kC, kNoPicture, nullptr},
        DisplayCase{"ega", "hercules", kH, kNoPicture, nullptr},
        DisplayCase{"ega", "", kNone, kNoPicture, nullptr},
        // VGA adapter.
        DisplayCase{"vga", "ega", kE | kV, "", "ega"},
        DisplayCase{"vga", "cga", kC | kV, "", "cga"},
        DisplayCase{"vga", "vga", kV | kE, "", "vga"},
        DisplayCase{"vga", "hercules", kNone, "Can't load hercules pictures with VGA card.",
                    nullptr},
        DisplayCase{"vga", "cga", kV | kE, kNoPicture, nullptr},
        DisplayCase{"vga", "vga", kE, kNoPicture, nullptr},
        DisplayCase{"vga", "herc_ega", kE, kNoPicture, nullptr},
        DisplayCase{"vga", "", kNone, kNoPicture, nullptr},
        // Anything else.
        DisplayCase{"VGA", "vga", kV, "Invalid screen type", nullptr},
        DisplayCase{"ega ", "ega", kE, "Invalid screen type", nullptr},
        DisplayCase{"", "", kNone, "Invalid screen type", nullptr}));

// Displaying the same EGA slot again adds no adapter events, so the mode is not re-entered, yet
// the refilled buffer is copied again.
TEST_F(DisplayTest, SameSlotTwiceOnEga_EntersModeOnceAndCopiesAgain) {
  Viewer& viewer = StartDisplay("ega");
  GivePicture(2, AdapterKind::kEga, 0x11);
  DisplaySlot(viewer, 2);
  // Drops the first call's events so the check below sees only the second call.
  machine_->adapter.ClearEvents();
  // Refills slot 2's EGA buffer with 0x22 so the second copy can be told from the first.
  GiveBuffer(2, AdapterKind::kEga, 0x22);

  DisplaySlot(viewer, 2);

  EXPECT_TRUE(machine_->adapter.events().empty());
  EXPECT_EQ(machine_->adapter.Segment(pc::kSegmentA000)[32766], 0x22);
  EXPECT_EQ(viewer.status_message, "");
}

// A refusal leaves the shown picture, the mode and the video bytes as they were; only the status
// changes.
TEST_F(DisplayTest, FailureWhilePictureShown_LeavesPictureAndMode) {
  Viewer& viewer = StartDisplay("vga");
  GivePicture(1, AdapterKind::kVga, 0x33);
  DisplaySlot(viewer, 1);
  machine_->adapter.ClearEvents();

  DisplaySlot(viewer, 5);  // never loaded

  EXPECT_EQ(viewer.status_message, kNoPicture);
  EXPECT_TRUE(machine_->adapter.events().empty());
  EXPECT_TRUE(viewer.graphics_on);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kVga);
  EXPECT_EQ(machine_->adapter.Segment(pc::kSegmentA000)[0], 0x33);
}

// Slots 0, 11 and -3 each give kNoPicture, and graphics stays off, so no mode was entered for any
// of them.
TEST_F(DisplayTest, SlotOutsideOneToTen_RefusedWithoutTouchingSlots) {
  Viewer& viewer = StartDisplay("vga");
  for (int slot : {0, 11, -3}) {
    DisplaySlot(viewer, slot);
    EXPECT_EQ(viewer.status_message, kNoPicture);
  }
  EXPECT_FALSE(viewer.graphics_on);
}

}  // namespace
}  // namespace zorivan::testing
