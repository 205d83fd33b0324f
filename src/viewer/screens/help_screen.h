// The help screen, shown until a key is pressed.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Shows the help text on the whole screen, waits for one key (an extended
// key is taken whole), then draws the list screen again.
void ShowHelp(Viewer& viewer);

}  // namespace zorivan
