// Loads picture files into slots, showing each one.
#pragma once

#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Loads one file into `slot` and shows it; the outcome is in the slot, the
// StatusMessage and the console.
void LoadPicture(Viewer& viewer, const std::string& file_name, int slot);
// Loads the files matching `mask` into slots from `first_slot` on (never
// past 10); sets LastLoadCount and leaves the DiskFileList of the mask.
void LoadMatchingPictures(Viewer& viewer, const std::string& mask, int first_slot);

}  // namespace zorivan
