/*
 * Checks LoadMatchingPictures, which fills picture slots from the disk files a mask matches,
 * starting at a given slot, and sets how many it loaded. The fixture writes numbered raw pictures
 * into C:\PICS and sets PathName there. Load sets FileSpec to the mask before the call, as the
 * Load command does. Each test then reads the slots, the disk file list, the load count, the
 * status message and the screen. The cases cover running past slot 10, no match, a failing file
 * among good ones, long, relative and forward-slash paths, and host names that are not ASCII.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/display/loader.h"
#include "viewer/store/disk_file_list.h"
#include "viewer/store/store_fixture.h"

namespace zorivan {
namespace {

using testing::StoreTest;

class LoadMatchingTest : public StoreTest {
 protected:
  // Cga pictures P1.PIC .. Pn.PIC in C:\PICS, PathName there.
  Viewer& WithPictures(int count) {
    Viewer& viewer = StartOn("vga");
    // Each file is 16384 bytes, which loads as cga, and is filled by Pattern seeded with i, so its
    // bytes tell which file reached a slot or the screen.
    for (int i = 1; i <= count; ++i) {
      WriteBytes("PICS/P" + std::to_string(i) + ".PIC",
                 Pattern(16384, static_cast<std::uint8_t>(i)));
    }
    // The trailing backslash matters, because the matched name is appended to PathName as it
    // stands, as the expected C:\PICS\P1.PIC shows.
    viewer.path_name = "C:\\PICS\\";
    return viewer;
  }
  // Loads as the Load command does: the mask is the FileSpec.
  void Load(Viewer& viewer, const std::string& mask, int first_slot) {
    // Set before the call, which is then handed the viewer's own FileSpec string.
    viewer.file_spec = mask;
    LoadMatchingPictures(viewer, viewer.file_spec, first_slot);
  }
};

// Slots run from 1 to 10, so from slot 7 only four slots (10 - 7 + 1) can take the nine matches:
// P1 to P4.
TEST_F(LoadMatchingTest, NineMatchesFromSlot7_FillsSlots7To10) {
  Viewer& viewer = WithPictures(9);
  Load(viewer, "*.pic", 7);
  EXPECT_EQ(viewer.last_load_count, 4);
  for (int slot = 1; slot <= 6; ++slot) EXPECT_EQ(viewer.Slot(slot).file_name, "") << slot;
  for (int slot = 7; slot <= 10; ++slot) {
    // slot - 6 maps slot 7 to P1 and slot 10 to P4.
    EXPECT_EQ(viewer.Slot(slot).file_name, "C:\\PICS\\P" + std::to_string(slot - 6) + ".PIC");
  }
  // The list stays the whole match, for the page keys.
  EXPECT_EQ(viewer.disk_file_count, 9);
  EXPECT_FALSE(viewer.disk_list_pending);
  // The last picture stays on screen.
  EXPECT_TRUE(viewer.graphics_on);
  // P4 was the last file loaded, so its first byte, not P9's, is at the start of the cga segment.
  EXPECT_EQ(Video(pc::kSegmentB800)[0], Pattern(1, 4)[0]);
}

TEST_F(LoadMatchingTest, ThreeMatchesFromSlot1_FillsSlots1To3) {
  Viewer& viewer = WithPictures(3);
  // P* with no extension still matches the .PIC files, and three matches from slot 1 leave slot 4
  // empty.
  Load(viewer, "P*", 1);
  EXPECT_EQ(viewer.last_load_count, 3);
  EXPECT_EQ(viewer.Slot(3).file_name, "C:\\PICS\\P3.PIC");
  EXPECT_EQ(viewer.Slot(4).file_name, "");
}

TEST_F(LoadMatchingTest, NoMatch_NoFilesFoundTwiceAndNothingLoaded) {
  Viewer& viewer = WithPictures(2);
  Load(viewer, "*.cmp", 1);
  EXPECT_EQ(viewer.last_load_count, 0);
  // With no match the text appears on two screen rows while status_message stays empty, and no
  // slot is filled.
  EXPECT_EQ(RowsReading("No files found"), 2);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_FALSE(viewer.Slot(1).HoldsPicture());
}

TEST_F(LoadMatchingTest, StartSlotPast10_LoadsNothingCountsZero) {
  // Both 11 and 13 lie past slot 10: the list is still built with its 2 names, but no slot is
  // touched.
  for (int first_slot : {11, 13}) {
    Viewer& viewer = WithPictures(2);
    Load(viewer, "*.pic", first_slot);
    EXPECT_EQ(viewer.last_load_count, 0) << first_slot;
    EXPECT_EQ(viewer.disk_file_count, 2);
    for (int slot = 1; slot <= 10; ++slot) EXPECT_FALSE(viewer.Slot(slot).HoldsPicture());
  }
}

TEST_F(LoadMatchingTest, FailureInTheMiddle_LoopGoesOnAndLastMessageKept) {
  Viewer& viewer = WithPictures(3);
  // P2 is rewritten at 38559 bytes, which loads as vga, and the machine then becomes ega, so only
  // P2 is refused while P1 and P3 still load as cga.
  WriteBytes("PICS/P2.PIC", Pattern(38559));  // vga on an ega machine
  viewer.screen_type = "ega";
  Load(viewer, "*.pic", 1);
  EXPECT_EQ(viewer.Slot(1).picture_type, "cga");
  EXPECT_FALSE(viewer.Slot(2).HoldsPicture());
  EXPECT_EQ(viewer.Slot(3).picture_type, "cga");
  // Each load clears the message: the good last file leaves none.
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_TRUE(viewer.graphics_on);

  // Loading P2 on its own makes the refusal the last message, so this time it stays set.
  Load(viewer, "P2.PIC", 5);
  EXPECT_EQ(viewer.status_message, "Can't load vga plots with VGA card.");
  // Left graphics mode so that the message can be read.
  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
}

TEST_F(LoadMatchingTest, DeepDirectory_FullNameOpenedAndFileNameCut) {
  Viewer& viewer = StartOn("vga");
  // Seven eight-letter directories take the full name past 67 characters, as the ASSERT below
  // checks, yet the file still opens.
  const std::string directory = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/";
  WriteBytes(directory + "DEEP.PIC", Pattern(16384));
  viewer.path_name = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\";
  const std::string full = viewer.path_name + "DEEP.PIC";
  ASSERT_GT(full.size(), 67u);

  Load(viewer, "*.pic", 1);

  EXPECT_EQ(viewer.disk_file_list[0], full);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(viewer.Slot(1).picture_type, "cga");
  // The disk list keeps the whole name, while the slot keeps only its first 60 characters.
  EXPECT_EQ(viewer.Slot(1).file_name, full.substr(0, 60));
}

TEST_F(LoadMatchingTest, RelativeParentPath_MatchesBesideTheCurrentDirectory) {
  Viewer& viewer = WithPictures(1);
  WriteBytes("PLOTS/A.PIC", Pattern(16384));
  // The relative mask is appended to PathName as typed, so the slot's name keeps the .. part.
  Load(viewer, "..\\PLOTS\\*.pic", 2);
  EXPECT_EQ(viewer.last_load_count, 1);
  EXPECT_EQ(viewer.Slot(2).file_name, "C:\\PICS\\..\\PLOTS\\A.PIC");
  EXPECT_EQ(viewer.Slot(2).picture_type, "cga");
}

TEST_F(LoadMatchingTest, ForwardSlashPaths_LoadTheFileNamedAndNotOneOfTheSameName) {
  struct Case {
    const char* mask;
    const char* file_name;
    const char* picture_type;
  };
  // A typed path may use "/" as DOS allows. C:\PICS\A.PIC is a vga picture
  // of the same name as the ones meant, so a wrong split would show.
  const Case cases[] = {
      {"../PLOTS/a.pic", "C:\\PICS\\../PLOTS/A.PIC", "cga"},
      {"SUB/a.pic", "C:\\PICS\\SUB/A.PIC", "cga"},
      {"../PLOTS/*.cmp", "C:\\PICS\\../PLOTS/B.CMP", "ega"},
      {"..\\PLOTS/b.cmp", "C:\\PICS\\..\\PLOTS/B.CMP", "ega"},
  };
  // Each case starts its own viewer and writes all four files again, so no case depends on
  // another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Viewer& viewer = StartOn("vga");
    // A 38559-byte C:\PICS\A.PIC loads as vga, while the files meant are cga or ega, so
    // picture_type shows which file was opened.
    WriteBytes("PICS/A.PIC", Pattern(38559));
    WriteBytes("PICS/SUB/A.PIC", Pattern(16384));
    WriteBytes("PLOTS/A.PIC", Pattern(16384));
    // Compressed with TypeWord 32767, this file loads as ega, as the expected picture type shows.
    WriteBytes("PLOTS/B.CMP", Compressed(32767, {0, 2, 9, 9}));
    viewer.path_name = "C:\\PICS\\";
    Load(viewer, c.mask, 1);
    EXPECT_EQ(viewer.last_load_count, 1);
    EXPECT_EQ(viewer.status_message, "");
    EXPECT_EQ(viewer.Slot(1).file_name, c.file_name);
    EXPECT_EQ(viewer.Slot(1).picture_type, c.picture_type);
  }
}

TEST_F(LoadMatchingTest, NonAsciiHostName_LoadedUnderItsShortName) {
  Viewer& viewer = StartOn("vga");
  WriteBytes("gr\xc3\xa4""fik.pic", Pattern(16384));
  Load(viewer, "*.pic", 1);
  EXPECT_EQ(viewer.last_load_count, 1);
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(viewer.Slot(1).picture_type, "cga");
  const std::string& name = viewer.Slot(1).file_name;
  EXPECT_EQ(name.substr(0, 3), "C:\\");
  for (char c : name) EXPECT_GT(static_cast<unsigned char>(c), 31) << name;
  for (char c : name) EXPECT_LT(static_cast<unsigned char>(c), 128) << name;
}

}  // namespace
}  // namespace zorivan
