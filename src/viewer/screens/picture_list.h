// The home screen: title, PathName, the ten slots, the key bar and the
// command window.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void DrawPictureList(Viewer& viewer);

}  // namespace zorivan
