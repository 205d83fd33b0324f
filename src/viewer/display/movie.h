// Plays the files of the disk file list one after the other.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void PlayMovie(Viewer& viewer, double speed);

}  // namespace zorivan
