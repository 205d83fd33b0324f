// The help screen, shown until a key is pressed.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void ShowHelp(Viewer& viewer);

}  // namespace zorivan
