// Shows one slot full-screen, or says why it cannot.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void DisplaySlot(Viewer& viewer, int slot);

}  // namespace zorivan
