/*
 * Checks ListDirectory, which completes a typed mask against the viewer's path name, finds the
 * matching entries and prints them in the console's command window after a blank line, five
 * 16-column fields to a row. The fixture writes real files and opens a window on screen rows 18 to
 * 24. Row() therefore reads absolute screen rows, while WhereY() counts from the window's top. An
 * attribute argument of 16 adds subdirectories marked "[D]"; 0 lists files only.
 */
#include "viewer/screens/directory_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "viewer/display/display_fixture.h"

namespace zorivan::testing {
namespace {

// Entries set out as the listing does: 16-column fields, trailing blanks cut.
std::string Columns(const std::vector<std::string>& entries) {
  std::string row;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    row += entries[i];
    // Each entry but the last is padded to 16 characters, so {"A.PIC", "B.PIC"} gives "A.PIC", 11
    // blanks, "B.PIC", and no row has trailing blanks.
    if (i + 1 < entries.size()) row += std::string(16 - entries[i].size(), ' ');
  }
  return row;
}

class DirectoryListingTest : public DisplayTest {
 protected:
  // A viewer on the list screen's command window, cursor at its first row.
  Viewer& StartListing(const std::string& path_name = "C:\\") {
    Viewer& viewer = StartDisplay("vga");
    viewer.path_name = path_name;
    // Screen rows 18 to 24 become window rows 1 to 7, so the cursor starts at screen row 18.
    viewer.console.Window(1, 18, 80, 24);
    return viewer;
  }
};

TEST_F(DirectoryListingTest, ElevenFiles_ThreeRowsOfFiveFiveOne) {
  for (char name = 'A'; name <= 'K'; ++name) WriteFile(std::string(1, name) + ".PIC", "x");
  WriteFile("OTHER.CMP", "x");
  Viewer& viewer = StartListing();

  // Eleven .PIC files give rows of five, five and one; OTHER.CMP is left out, and the lower-case
  // mask still matches the upper-case names.
  ListDirectory(viewer, "*.pic", 0);

  // The listing starts with a line end, leaving screen row 18 blank.
  EXPECT_EQ(Row(18), "");
  EXPECT_EQ(Row(19), Columns({"A.PIC", "B.PIC", "C.PIC", "D.PIC", "E.PIC"}));
  EXPECT_EQ(Row(20), Columns({"F.PIC", "G.PIC", "H.PIC", "I.PIC", "J.PIC"}));
  EXPECT_EQ(Row(21), "K.PIC");
  // WhereY is window-relative: screen row 22 is window row 5 (22 - 17).
  EXPECT_EQ(viewer.console.WhereX(), 1);
  EXPECT_EQ(viewer.console.WhereY(), 5);  // the row after the listing
}

TEST_F(DirectoryListingTest, LongestNames_StillOneBlankApart) {
  for (const char* name : {"ABCDEFGH.PIC", "BCDEFGHI.PIC", "CDEFGHIJ.PIC", "DEFGHIJK.PIC",
                           "EFGHIJKL.PIC", "FGHIJKLM.PIC"}) {
    WriteFile(name, "x");
  }
  std::filesystem::create_directories(root_ / "SUBDIRAB.PIC");
  Viewer& viewer = StartListing();

  ListDirectory(viewer, "*.pic", 16);

  // Twelve-character names leave four blanks in each 16-column field.
  EXPECT_EQ(Row(19), Columns({"ABCDEFGH.PIC", "BCDEFGHI.PIC", "CDEFGHIJ.PIC", "DEFGHIJK.PIC",
                              "EFGHIJKL.PIC"}));
  // The 15-character "[D]SUBDIRAB.PIC" still fits one field.
  EXPECT_EQ(Row(20), Columns({"FGHIJKLM.PIC", "[D]SUBDIRAB.PIC"}));
}

TEST_F(DirectoryListingTest, DirectoryAttribute_ListsSubdirectoriesWithMark) {
  WriteFile("A.PIC", "x");
  WriteFile("C.PIC", "x");
  std::filesystem::create_directories(root_ / "B");
  Viewer& viewer = StartListing();

  // With 16 the directory B appears between A.PIC and C.PIC in name order, marked [D]; with 0 it
  // is dropped.
  ListDirectory(viewer, "*.*", 16);
  EXPECT_EQ(Row(19), Columns({"A.PIC", "[D]B", "C.PIC"}));

  // Clears the command window so the second listing again starts on row 19.
  viewer.console.ClrScr();
  ListDirectory(viewer, "*.*", 0);
  EXPECT_EQ(Row(19), Columns({"A.PIC", "C.PIC"}));
}

// path_name is the viewer's path, mask is typed as the user would type it, and row is the expected
// text of screen row 19, the first listing row.
struct MaskCase {
  const char* path_name;
  const char* mask;
  const char* row;  // the first row of the listing
};

class ListingMaskTest : public DirectoryListingTest,
                        public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ListingMaskTest, Mask_CompletedBeforeSearch) {
  WriteFile("A.PIC", "x");
  WriteFile("B.CMP", "x");
  WriteFile("NOTE.TXT", "x");
  WriteFile("SUB/S.PIC", "x");
  WriteFile("SUB/T.CMP", "x");
  // Inside D.X the file PLAIN has no extension; PLAIN.PIC shows that ".pic" is not appended there.
  WriteFile("D.X/PLAIN", "x");
  WriteFile("D.X/PLAIN.PIC", "x");
  Viewer& viewer = StartListing(GetParam().path_name);

  ListDirectory(viewer, GetParam().mask, 0);

  EXPECT_EQ(Row(19), GetParam().row) << "mask " << GetParam().mask;
}

// The right-hand comments name the completion rule each row exercises; a missing drive or missing
// directory gives "No files found", as a mask matching nothing does.
INSTANTIATE_TEST_SUITE_P(
    Masks, ListingMaskTest,
    ::testing::Values(MaskCase{"C:\\", ".cmp", "B.CMP"},                      // "*" goes in front
                      MaskCase{"C:\\", "*", "A.PIC"},                         // ".pic" goes behind
                      MaskCase{"C:\\SUB\\", "*.*", "S.PIC           T.CMP"},  // PathName in front
                      MaskCase{"C:\\SUB\\", "C:*.cmp", "B.CMP"},              // a drive: as typed
                      MaskCase{"C:\\", "SUB\\*.pic", "S.PIC"},
                      MaskCase{"C:\\SUB\\", "..\\*.pic", "A.PIC"},  // a relative path stays one
                      MaskCase{"C:\\SUB\\", ".\\*.cmp", "T.CMP"},
                      MaskCase{"C:\\D.X\\", "PLAIN", "PLAIN"},  // the directory's dot counts
                      MaskCase{"C:\\", "nothing*", "No files found"},
                      MaskCase{"C:\\", "NOPATH\\*.pic", "No files found"},
                      MaskCase{"C:\\", "Q:*.*", "No files found"}));  // no such drive

TEST_F(DirectoryListingTest, NothingMatches_MessageOneRowBelowCursor) {
  Viewer& viewer = StartListing();
  // Two lines put the cursor on window row 3, screen row 20, before the search.
  viewer.console.WriteLn("Enter directory mask (*.pic): ");
  viewer.console.WriteLn("zzz");

  ListDirectory(viewer, "zzz", 0);

  // The line end before the message leaves row 20 blank, and the message lands on row 21, window
  // row 4.
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(21), "No files found");
  EXPECT_EQ(viewer.console.WhereX(), 1);
  EXPECT_EQ(viewer.console.WhereY(), 5);
}

TEST_F(DirectoryListingTest, ManyRows_ScrollOnlyTheCommandWindow) {
  // Forty files fill eight rows, more than the seven window rows, so the window scrolls; the last
  // row, F135 to F139, ends on row 23, and row 24 holds the cursor.
  for (int i = 0; i < 40; ++i) WriteFile("F" + std::to_string(100 + i) + ".PIC", "x");
  Viewer& viewer = StartListing();
  // Writes on row 17 through a full-screen window and then restores the command window, so the
  // check shows that scrolling never reaches above row 18.
  viewer.console.Window(1, 1, 80, 25);
  viewer.console.GotoXY(1, 17);
  viewer.console.Write("F10");
  viewer.console.Window(1, 18, 80, 24);

  ListDirectory(viewer, "*.pic", 0);

  EXPECT_EQ(Row(17), "F10");
  EXPECT_EQ(Row(23), Columns({"F135.PIC", "F136.PIC", "F137.PIC", "F138.PIC", "F139.PIC"}));
  EXPECT_EQ(Row(24), "");
}

}  // namespace
}  // namespace zorivan::testing
