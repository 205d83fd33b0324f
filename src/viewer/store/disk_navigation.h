// Paging through the disk file list into the current slot.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void NextDiskPicture(Viewer& viewer);
void PreviousDiskPicture(Viewer& viewer);
void FirstDiskPicture(Viewer& viewer);
void AdvanceCurrentSlot(Viewer& viewer);

}  // namespace zorivan
