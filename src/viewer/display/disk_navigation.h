// Paging through the disk file list into the current slot.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Page Down: the next entry (after the last, the first) into CurrentSlot.
// With an empty list the page keys load nothing, keep DiskCursor and write
// "No files found" on the text screen.
void NextDiskPicture(Viewer& viewer);
// Page Up: the previous entry (before the first, or beyond the end, the last).
void PreviousDiskPicture(Viewer& viewer);
// Home: the first entry.
void FirstDiskPicture(Viewer& viewer);
// N: CurrentSlot one on, at most 10.
void AdvanceCurrentSlot(Viewer& viewer);

}  // namespace zorivan
