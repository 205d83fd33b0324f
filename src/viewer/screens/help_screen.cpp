#include "viewer/screens/help_screen.h"

#include <array>
#include <string_view>

#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan {

namespace {

// Keys in the first 26 columns, their meaning from column 27.
constexpr std::array<std::string_view, 23> kHelpRows = {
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
};

}  // namespace

void ShowHelp(Viewer& viewer) {
  Console& console = viewer.console;
  LeaveGraphicsMode(viewer);
  // Drawn in whatever colours are current: the help sets none of its own.
  console.Window(1, 1, pc::kTextColumns, pc::kTextRows);
  console.ClrScr();
  for (std::string_view row : kHelpRows) console.WriteLn(row);
  viewer.machine.Caption("Help");
  // Any key closes the screen. An extended key is taken whole (its 0 and its
  // scan code), so that its second half does not reach the command reader as
  // a key of its own.
  if (console.ReadKey() == 0 && console.KeyPressed()) console.ReadKey();
  DrawPictureList(viewer);
}

}  // namespace zorivan
