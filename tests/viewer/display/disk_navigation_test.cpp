/*
 * Tests paging through a list of disk pictures built by BuildDiskFileList. Each page key moves
 * disk_cursor, which counts entries from 1 and wraps at both ends, and loads that entry into the
 * current slot. AdvanceCurrentSlot picks the slot that later loads go to. The later tests cover an
 * empty list, a cursor left beyond a shorter list, a file removed after listing and a heap too
 * small for another picture buffer. Each of these must leave the earlier picture and a readable
 * message on the text screen.
 */
#include "viewer/display/disk_navigation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "viewer/store/disk_file_list.h"
#include "viewer/store/store_fixture.h"

namespace zorivan {
namespace {

using testing::StoreTest;

// Starts a vga viewer on C: and lists pictures whose file names give their entry number, so a test
// can tell which entry a slot holds.
class DiskNavigationTest : public StoreTest {
 protected:
  // Cga pictures D1.PIC .. Dn.PIC on C:, listed.
  Viewer& WithList(int count, std::size_t heap_bytes = pc::DefaultHeapBytes()) {
    // Each picture is 16384 bytes filled with a pattern of its own number.
    Viewer& viewer = StartOn("vga", heap_bytes);
    for (int i = 1; i <= count; ++i) {
      WriteBytes("D" + std::to_string(i) + ".PIC", Pattern(16384, static_cast<std::uint8_t>(i)));
    }
    BuildDiskFileList(viewer, "D*.PIC", 0);
    return viewer;
  }
  // The entry number (1..) that slot `slot` holds, from its file name.
  static int EntryIn(Viewer& viewer, int slot) {
    const std::string& name = viewer.Slot(slot).file_name;
    return name.empty() ? 0 : std::stoi(name.substr(4));  // "C:\Dn.PIC"
  }
};

// The first PageDown loads entry 1. Five presses over three entries show 1, 2, 3, 1, 2 and leave
// the cursor at 2.
TEST_F(DiskNavigationTest, PageDown_WrapsToFirst) {
  Viewer& viewer = WithList(3);
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    NextDiskPicture(viewer);
    shown.push_back(EntryIn(viewer, 1));
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 1, 2}));
  EXPECT_EQ(viewer.disk_cursor, 2);
  EXPECT_TRUE(viewer.graphics_on);
}

// From a fresh list, PageUp starts at the last entry and wraps from 1 back to 3.
TEST_F(DiskNavigationTest, PageUp_WrapsToLast) {
  Viewer& viewer = WithList(3);
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    PreviousDiskPicture(viewer);
    shown.push_back(EntryIn(viewer, 1));
  }
  EXPECT_EQ(shown, (std::vector<int>{3, 2, 1, 3}));
}

// Home resets the cursor to 1 and loads entry 1, so the next PageDown loads entry 2.
TEST_F(DiskNavigationTest, Home_LoadsFirstAndPageDownGoesOn) {
  Viewer& viewer = WithList(3);
  NextDiskPicture(viewer);
  NextDiskPicture(viewer);
  NextDiskPicture(viewer);
  FirstDiskPicture(viewer);
  EXPECT_EQ(viewer.disk_cursor, 1);
  EXPECT_EQ(EntryIn(viewer, 1), 1);
  NextDiskPicture(viewer);
  EXPECT_EQ(EntryIn(viewer, 1), 2);
}

// Three advances move the current slot from 1 to 4. The next load goes there, and slots 1 to 3
// stay empty. Further advances stop at 10.
TEST_F(DiskNavigationTest, AdvanceCurrentSlot_StopsAt10) {
  Viewer& viewer = WithList(3);
  AdvanceCurrentSlot(viewer);
  AdvanceCurrentSlot(viewer);
  AdvanceCurrentSlot(viewer);
  EXPECT_EQ(viewer.current_slot, 4);
  NextDiskPicture(viewer);
  EXPECT_EQ(EntryIn(viewer, 4), 1);
  for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(viewer.Slot(slot).HoldsPicture());

  for (int i = 0; i < 10; ++i) AdvanceCurrentSlot(viewer);
  EXPECT_EQ(viewer.current_slot, 10);
}

// Loading into a tagged slot replaces its picture but keeps the tag.
TEST_F(DiskNavigationTest, CurrentSlotPicture_ReplacedTagKept) {
  Viewer& viewer = WithList(2);
  viewer.current_slot = 5;
  viewer.Slot(5).tagged = true;
  NextDiskPicture(viewer);
  NextDiskPicture(viewer);
  EXPECT_EQ(EntryIn(viewer, 5), 2);
  EXPECT_TRUE(viewer.Slot(5).tagged);
}

// Each page key is tried on a list rebuilt empty after entry 1 was loaded. The cursor stays at 1
// and slot 1 keeps its file. The viewer ends on text with "No files found" on exactly one row,
// below the picture list that shows slot 1 on row 8.
TEST_F(DiskNavigationTest, EmptyList_NothingLoadedCursorKeptAndTold) {
  using Step = void (*)(Viewer&);
  const Step steps[] = {NextDiskPicture, PreviousDiskPicture, FirstDiskPicture};
  for (Step step : steps) {
    Viewer& viewer = WithList(2);
    NextDiskPicture(viewer);  // a picture is on screen, the cursor at 1
    BuildDiskFileList(viewer, "NONE*.PIC", 0);
    ASSERT_EQ(viewer.disk_file_count, 0);
    const PictureSlot before = viewer.Slot(1);

    step(viewer);

    EXPECT_EQ(viewer.disk_cursor, 1);
    EXPECT_EQ(viewer.Slot(1).file_name, before.file_name);
    // Back on the text screen, where the line can be read, under the list
    // drawn again with the picture the page key loaded.
    EXPECT_FALSE(viewer.graphics_on);
    EXPECT_EQ(RowsReading("No files found"), 1);
    EXPECT_EQ(Row(8), "F 1    " + before.file_name);
  }
}

// The list shrinks from six entries to three while the cursor stays at 6. PageUp from there goes
// to entry 3, and PageDown from 6 wraps to 1.
TEST_F(DiskNavigationTest, CursorBeyondShorterList_PageUpGoesToLast) {
  Viewer& viewer = WithList(6);
  viewer.disk_cursor = 6;
  // Rebuilt with the first three only.
  std::filesystem::remove(root_ / "D4.PIC");
  std::filesystem::remove(root_ / "D5.PIC");
  std::filesystem::remove(root_ / "D6.PIC");
  BuildDiskFileList(viewer, "D?.PIC", 0);
  ASSERT_EQ(viewer.disk_file_count, 3);

  PreviousDiskPicture(viewer);
  EXPECT_EQ(viewer.disk_cursor, 3);
  EXPECT_EQ(EntryIn(viewer, 1), 3);

  viewer.disk_cursor = 6;
  NextDiskPicture(viewer);
  EXPECT_EQ(viewer.disk_cursor, 1);
}

// The cursor still moves to 2 when entry 2's file is gone. The open error is reported on the text
// screen, and slot 1 keeps entry 1. The next PageDown loads entry 3 and clears the message.
TEST_F(DiskNavigationTest, EntryGoneFromDisk_MessageTextScreenCursorMoved) {
  Viewer& viewer = WithList(3);
  NextDiskPicture(viewer);
  std::filesystem::remove(root_ / "D2.PIC");
  NextDiskPicture(viewer);
  EXPECT_EQ(viewer.status_message, "Error number   2 opening C:\\D2.PIC");
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(viewer.disk_cursor, 2);
  EXPECT_EQ(EntryIn(viewer, 1), 1);  // the slot keeps its picture
  NextDiskPicture(viewer);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(EntryIn(viewer, 1), 3);
  EXPECT_TRUE(viewer.graphics_on);
}

// The heap is the sum of a 50001-byte load buffer, one 16385-byte buffer, a 10001-byte margin and
// the graphics driver. Slot 1 gets its buffer, but slot 2's load fails with the memory message.
// Slot 1 then pages again, because it reuses the buffer it already owns.
TEST_F(DiskNavigationTest, NoMemoryOnPageDown_TextScreenAndOldPictureKept) {
  // Room for the load buffer, one cga buffer with its margin and the cga
  // driver, but not for a second cga buffer.
  const std::size_t heap_bytes = 50001 + 16385 + 10001 + pc::kGraphicsDriverBytes;
  Viewer& viewer = WithList(2, heap_bytes);
  NextDiskPicture(viewer);
  ASSERT_EQ(viewer.status_message, "");
  viewer.current_slot = 2;
  NextDiskPicture(viewer);
  EXPECT_EQ(viewer.status_message, "Insufficient memory for loading another plot");
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_FALSE(viewer.Slot(2).HoldsPicture());
  // Slot 1 owns its buffer and still pages without new memory.
  viewer.current_slot = 1;
  NextDiskPicture(viewer);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(EntryIn(viewer, 1), 1);
}

}  // namespace
}  // namespace zorivan
