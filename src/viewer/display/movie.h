// Plays the files of the disk file list one after the other.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Pages through the disk file list into CurrentSlot, FrameDelayMs(speed)
// apart, from the entry after DiskCursor, until a key is waiting (the key is
// left in the keyboard buffer). With an empty list it says "No files found".
void PlayMovie(Viewer& viewer, double speed);

}  // namespace zorivan
