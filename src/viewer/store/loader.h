// Loads picture files into slots, showing each one.
#pragma once

#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void LoadPicture(Viewer& viewer, const std::string& file_name, int slot);
void LoadMatchingPictures(Viewer& viewer, const std::string& mask, int first_slot);

}  // namespace zorivan
