// The home screen: title, PathName, the ten slots, the key bar and the
// command window.
#pragma once

#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Screen row (from 1) of slot k's line: slot 1 on row 8, slot 10 on row 17.
inline constexpr int SlotRow(int slot) { return slot + 7; }
// The command window the list screen leaves active: rows 18 to 24, full width.
inline constexpr int kCommandWindowTop = 18;
inline constexpr int kCommandWindowBottom = 24;

// Draws the whole list screen (leaving graphics mode first), shows a pending
// StatusMessage once and empties it; ends in the command window, 15 on 1.
void DrawPictureList(Viewer& viewer);

// Draws the ten slot lines of the list screen again, leaving the command
// window, its colours, its cursor and what it shows as they were.
void RedrawSlotLines(Viewer& viewer);
// Returns to the text screen to write on it (the StatusMessage, a line of
// its own, the last words): leaves graphics mode and, when the slot list on
// the text page may be out of date, draws the list screen again without
// taking the StatusMessage. On the text screen with a true list it does
// nothing.
void BackToTextScreen(Viewer& viewer);

// Clears the screen in the current colours and draws a three-row double-line
// box with `title` (at most 78 characters) centred; the cursor ends at
// column 1 of row 5.
void DrawTitleBox(Viewer& viewer, const std::string& title);

}  // namespace zorivan
