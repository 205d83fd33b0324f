/*
 * Checks DrawPictureList, which returns to text mode and draws the boxed title, the path name, a
 * line for each of the ten slots, the pending status and a bottom command line. It then leaves a
 * command window on rows 18 to 24 for later output. Row() gives each screen row's text and
 * Colours() its attributes as hex, so the tests compare whole rows. The status message is printed
 * once and then cleared. One further test covers DrawTitleBox alone.
 */
#include "viewer/screens/picture_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/display/display_fixture.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan::testing {
namespace {

// UTF-8 of the code page 437 box characters.
const std::string kDouble = "\u2550";  // ═

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class PictureListTest : public DisplayTest {
 protected:
  // The attribute of every cell of row `row` (from 1), as two hex digits a
  // cell, like the headless "colours" output.
  std::string Colours(int row) const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int column = 0; column < pc::kTextColumns; ++column) {
      // Row counts from 1 while At takes a zero-based row; the high nibble comes first, so
      // attribute 0x1E gives "1e".
      const std::uint8_t attribute = machine_->screen.At(column, row - 1).attribute;
      text += kHex[attribute >> 4];
      text += kHex[attribute & 15];
    }
    return text;
  }

  // `count` cells of attribute `hex`, e.g. Cells("1e", 3).
  static std::string Cells(const std::string& hex, int count) { return Repeat(hex, count); }
};

TEST_F(PictureListTest, FullScreen_CharactersAndColoursRowByRow) {
  Viewer& viewer = StartDisplay("vga");
  viewer.path_name = "C:\\PICS\\";
  viewer.Slot(1).file_name = "C:\\PICS\\A.PIC";
  viewer.Slot(3).file_name = "C:\\PICS\\B.CMP";
  viewer.Slot(3).tagged = true;
  viewer.Slot(10).file_name = "C:\\J.PIC";
  viewer.status_message = "Insufficient memory for loading another plot";

  DrawPictureList(viewer);

  // Slots without a file show only their key label; the title row holds ZORIVAN and the version
  // between the box sides.
  const std::vector<std::string> expected_text = {
      "\u2552" + Repeat(kDouble, 78) + "\u2555",
      "\u2502   " + std::string(32, ' ') + "ZORIVAN" + std::string(27, ' ') + "v. 3.4   \u2502",
      "\u2558" + Repeat(kDouble, 78) + "\u255B",
      "",
      "Path-name: C:\\PICS\\",
      "",
      "Key    Picture file",
      "F 1    C:\\PICS\\A.PIC",
      "F 2",
      "F 3    C:\\PICS\\B.CMP",
      "F 4",
      "F 5",
      "F 6",
      "F 7",
      "F 8",
      "F 9",
      "F10    C:\\J.PIC",
      "Insufficient memory for loading another plot",
      "",
      "",
      "",
      "",
      "",
      "",
      " ?=help  D=Directory  F-Key=display picture  Alt-F-Key=Load picture  P=Set path",
  };
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Row(row), expected_text[row - 1]) << "row " << row;
  }

  const std::string green = Cells("1a", 80);
  // 1a marks empty space, 17 labels, 1e values and 70 the bottom line. Row 5 has 11 cells for
  // "Path-name: " and 8 for the path. An untagged slot has 3 label cells, then its four blanks and
  // name in 1e (17 cells for A.PIC's 13 characters); an empty slot still colours its four blanks.
  // The 44-character status on row 18 is drawn in 1e, the colour left by slot 10.
  const std::vector<std::string> expected_colours = {
      green,
      green,
      green,
      green,
      Cells("17", 11) + Cells("1e", 8) + Cells("1a", 61),
      green,
      Cells("17", 19) + Cells("1a", 61),
      Cells("17", 3) + Cells("1e", 17) + Cells("1a", 60),
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 20) + Cells("1a", 60),  // tagged: all light grey
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 3) + Cells("1e", 4) + Cells("1a", 73),
      Cells("17", 3) + Cells("1e", 12) + Cells("1a", 65),
      Cells("1e", 44) + Cells("1a", 36),  // the colour slot 10's line left
      green,
      green,
      green,
      green,
      green,
      green,
      Cells("70", 80),
  };
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Colours(row), expected_colours[row - 1]) << "row " << row;
  }

  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(viewer.console.window_left(), 1);
  EXPECT_EQ(viewer.console.window_top(), 18);
  EXPECT_EQ(viewer.console.window_right(), 80);
  EXPECT_EQ(viewer.console.window_bottom(), 24);
  EXPECT_EQ(viewer.console.WhereX(), 1);
  EXPECT_EQ(viewer.console.WhereY(), 1);
  // Afterwards the window's cursor is at its own (1,1), text attribute 0x1F is in force, and the
  // hardware cursor sits at zero-based row 17, screen row 18.
  EXPECT_EQ(viewer.console.attribute(), 0x1F);
  EXPECT_EQ(machine_->screen.cursor_row, 17);
  EXPECT_EQ(machine_->screen.cursor_column, 0);
}

TEST_F(PictureListTest, StatusShownOnceInGreyWhenSlotTenTagged) {
  Viewer& viewer = StartDisplay("vga");
  viewer.Slot(10).tagged = true;
  viewer.status_message = "Invalid screen type";

  DrawPictureList(viewer);
  EXPECT_EQ(Row(18), "Invalid screen type");
  // With slot 10 tagged the grey 17 is left in force, so the status's 19 characters give 38 hex
  // digits of 17.
  EXPECT_EQ(Colours(18).substr(0, 38), Cells("17", 19));

  // The first draw cleared the status, so row 18 is now blank.
  DrawPictureList(viewer);
  EXPECT_EQ(Row(18), "");
}

TEST_F(PictureListTest, LongStatus_ContinuesOnNextRows) {
  Viewer& viewer = StartDisplay("vga");
  // 110 characters: 80 fill row 18 and 30 wrap to row 19, while rows 17 and 25 stay intact.
  viewer.status_message = std::string(80, 'a') + std::string(30, 'b');

  DrawPictureList(viewer);

  EXPECT_EQ(Row(18), std::string(80, 'a'));
  EXPECT_EQ(Row(19), std::string(30, 'b'));
  EXPECT_EQ(Row(17), "F10");
  EXPECT_EQ(Row(25).substr(0, 7), " ?=help");
}

TEST_F(PictureListTest, OverlongStatus_NeverScrollsTheScreen) {
  Viewer& viewer = StartDisplay("vga");
  // 600 characters exceed the 560 cells of rows 18 to 24, yet rows 1, 8 and 25 keep their text.
  viewer.status_message = std::string(600, 'x');

  DrawPictureList(viewer);

  EXPECT_EQ(Row(1).substr(0, 3), "\u2552");
  EXPECT_EQ(Row(8), "F 1");
  EXPECT_EQ(Row(25).substr(0, 7), " ?=help");
}

TEST_F(PictureListTest, DrawnWhilePictureShown_ReturnsToTextFirst) {
  Viewer& viewer = StartDisplay("ega");
  EnterGraphicsMode(viewer, "ega");

  DrawPictureList(viewer);

  EXPECT_FALSE(viewer.graphics_on);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
  EXPECT_EQ(Row(7), "Key    Picture file");
}

TEST_F(PictureListTest, LongPathName_ShownByItsEndAndSlotsKeepTheirRows) {
  Viewer& viewer = StartDisplay("vga");
  // A 109-character path is shown as "Path-name: ..." followed by its tail, kept under 80 columns
  // so it never wraps into row 6.
  viewer.path_name = "C:\\" + std::string(100, 'D') + "\\LAST\\";

  DrawPictureList(viewer);

  const std::string row5 = Row(5);
  EXPECT_EQ(row5.rfind("Path-name: ...", 0), 0u) << row5;
  EXPECT_EQ(row5.substr(row5.size() - 6), "\\LAST\\");
  EXPECT_LT(row5.size(), 80u);
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(7), "Key    Picture file");
  EXPECT_EQ(Row(8), "F 1");
}

TEST_F(PictureListTest, PathNameOfDosLength_ShownWhole) {
  Viewer& viewer = StartDisplay("vga");
  // 3 + 64 + 1 = 68 characters, plus 11 for "Path-name: ", make 79, which fits one row whole.
  viewer.path_name = "C:\\" + std::string(64, 'P') + "\\";

  DrawPictureList(viewer);

  EXPECT_EQ(Row(5), "Path-name: " + viewer.path_name);
  EXPECT_EQ(Row(7), "Key    Picture file");
}

TEST_F(PictureListTest, LaterOutput_ScrollsOnlyCommandWindow) {
  Viewer& viewer = StartDisplay("vga");
  DrawPictureList(viewer);

  for (int line = 1; line <= 9; ++line) viewer.console.WriteLn("line " + std::to_string(line));

  EXPECT_EQ(Row(17), "F10");
  // Each line end on row 24 scrolls rows 18 to 24 up by one.
  EXPECT_EQ(Row(18), "line 4");
  EXPECT_EQ(Row(23), "line 9");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25).substr(0, 7), " ?=help");
}

TEST_F(PictureListTest, TitleBox_CentresShortTitleWithOddBlankOnRight) {
  Viewer& viewer = StartDisplay("vga");
  // A full-screen window, so the box starts on row 1.
  viewer.console.Window(1, 1, 80, 25);

  DrawTitleBox(viewer, "ABC");  // 75 blanks: 37 left, 38 right

  EXPECT_EQ(Row(2), "\u2502" + std::string(37, ' ') + "ABC" + std::string(38, ' ') + "\u2502");
  EXPECT_EQ(Row(4), "");
  // The cursor is left on row 5, below the box and its blank row 4.
  EXPECT_EQ(viewer.console.WhereX(), 1);
  EXPECT_EQ(viewer.console.WhereY(), 5);
}

}  // namespace
}  // namespace zorivan::testing
