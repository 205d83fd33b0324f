// The ten picture slots, their per-kind buffers and the memory rule.
#pragma once

#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Allocates the 50,001-byte load buffer (start-up, before anything else).
void AllocateLoadBuffer(Viewer& viewer);
// Makes sure `slot` owns a buffer of `kind`; false with the StatusMessage set
// when memory or the ScreenType refuse it.
bool EnsurePictureBuffer(Viewer& viewer, int slot, AdapterKind kind,
                         const std::string& picture_type);

}  // namespace zorivan
