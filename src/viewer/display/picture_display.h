// Shows one slot full-screen, or says why it cannot.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Shows `slot` (1 to 10) in the mode its picture needs on this ScreenType, or
// sets the StatusMessage that says why not (the screen then stays as it was).
void DisplaySlot(Viewer& viewer, int slot);

}  // namespace zorivan
