/*
 * Checks ShowHelp, which draws the help text over the whole text screen, waits for one key, and
 * then redraws the picture list. The fixture's recorder_ keeps a copy of the screen and the
 * adapter mode at each key wait, so the tests inspect what was visible while help was up. The
 * second StartDisplay argument scripts the keys pressed.
 */
#include "viewer/screens/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/display/display_fixture.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan::testing {
namespace {

// Expected text of each screen row, indexed from 0; the loop below reads one entry per text row,
// and the last two rows are blank.
const std::vector<std::string> kExpectedHelp = {
    "The zorivan program allows you to view up to 10 plots which have previously",
    "been generated and saved by the TRAZ program.  The commands are as follows:",
    "",
    "F1 through F10:           Display the plot associated with the given key.",
    "Alt-F1 through Alt-F10:   Load a new plot for the given key.",
    "Ctrl-F1 through Ctrl-F10: Tag/untag a plot (for cycling).",
    "Space bar:                Display a list of the plots in memory.",
    "D or d:                   Display a disk directory.",
    "P or p:                   Set default Path name.",
    "Q or q:                   Quit.",
    "C or c:                   Cycle through tagged plots",
    "Down arrow:               Display next plot in list",
    "Up arrow:                 Display previous plot in list",
    "Page Down:                Display next plot on the disk",
    "Page Up:                  Display previous plot on the disk",
    "F:                        Set filename for page up and page down",
    "Home:                     Display first plot on the disk",
    "M:                        Movie command: cycle through disk files",
    "R:                        Resume Movie: use after stopping M command",
    "N:                        Load next PgUp or PgDn file in next buffer",
    "",
    "Note: If * is entered at the prompt for a filename when an ALT-F key has been",
    "      pressed, then all .pic files in the present directory will be loaded.",
    "",
    "",
};

using HelpScreenTest = DisplayTest;

TEST_F(HelpScreenTest, Shown_ExactRowsCursorOnRow24InCurrentColours) {
  Viewer& viewer = StartDisplay("vga", "x");
  viewer.console.TextColor(14);  // as a tag redraw leaves it

  ShowHelp(viewer);

  // Exactly one key wait means help waited once for the single scripted key.
  ASSERT_EQ(recorder_->waits.size(), 1u);
  const pc::TextScreen& help = recorder_->waits[0];
  for (int row = 0; row < pc::kTextRows; ++row) {
    EXPECT_EQ(help.RowText(row), kExpectedHelp[row]) << "row " << row + 1;
    for (int column = 0; column < pc::kTextColumns; ++column) {
      // Every cell, blanks included, must be 0x1E, background 1 with the foreground 14 set above,
      // so help fills the screen in the current colours.
      ASSERT_EQ(help.At(column, row).attribute, 0x1E)
          << "row " << row + 1 << " column " << column + 1;
    }
  }
  // Zero-based row 23, column 0 puts the cursor at the start of screen row 24.
  EXPECT_EQ(help.cursor_row, 23);
  EXPECT_EQ(help.cursor_column, 0);
}

TEST_F(HelpScreenTest, WhilePictureShown_ReturnsToTextBeforeDrawing) {
  Viewer& viewer = StartDisplay("ega", "x");
  EnterGraphicsMode(viewer, "ega");

  ShowHelp(viewer);

  // The mode recorded at the key wait is text, so graphics was left before help was drawn.
  ASSERT_EQ(recorder_->wait_modes.size(), 1u);
  EXPECT_EQ(recorder_->wait_modes[0], pc::VideoMode::kText);
  EXPECT_EQ(recorder_->waits[0].RowText(0), kExpectedHelp[0]);
  EXPECT_FALSE(viewer.graphics_on);
}

TEST_F(HelpScreenTest, AfterKey_ListScreenDrawnWithPendingStatus) {
  Viewer& viewer = StartDisplay("vga", "x");
  viewer.status_message = "Invalid screen type";

  ShowHelp(viewer);

  // After the key, the list header is on row 7, the pending status is printed on row 18 and then
  // cleared, and the command window from row 18 with attribute 0x1F is left active.
  EXPECT_EQ(Row(7), "Key    Picture file");
  EXPECT_EQ(Row(18), "Invalid screen type");
  EXPECT_EQ(viewer.status_message, "");
  EXPECT_EQ(viewer.console.window_top(), 18);
  EXPECT_EQ(viewer.console.attribute(), 0x1F);
}

struct CloseKeyCase {
  // Keys to press, with brackets holding several keys.
  const char* script;
  std::vector<std::uint8_t> left;  // keys still waiting afterwards
};

class HelpCloseKeyTest : public DisplayTest, public ::testing::WithParamInterface<CloseKeyCase> {};

TEST_P(HelpCloseKeyTest, ClosingKey_TakenWholeAndNothingElse) {
  Viewer& viewer = StartDisplay("vga", GetParam().script);

  ShowHelp(viewer);

  std::vector<std::uint8_t> left;
  while (machine_->keyboard.Available()) left.push_back(machine_->keyboard.Take());
  EXPECT_EQ(left, GetParam().left);
}

// PgDn and F1 are removed whole, and a leftover Up comes out as its two bytes 0 and 72, so
// ShowHelp takes one key, however many bytes it has, and nothing more.
INSTANTIATE_TEST_SUITE_P(Keys, HelpCloseKeyTest,
                         ::testing::Values(CloseKeyCase{"q", {}}, CloseKeyCase{"PgDn", {}},
                                           CloseKeyCase{"F1", {}}, CloseKeyCase{"[x y]", {'y'}},
                                           CloseKeyCase{"[Home q]", {'q'}},
                                           CloseKeyCase{"[Esc Up]", {0, 72}}));

}  // namespace
}  // namespace zorivan::testing
