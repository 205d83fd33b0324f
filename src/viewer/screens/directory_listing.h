// Lists the entries of a mask in five columns in the command window.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Writes the entries matching `mask` (completed like every file name) with
// search attribute `attribute`, five to a row, or "No files found".
void ListDirectory(Viewer& viewer, const std::string& mask, std::uint8_t attribute);

}  // namespace zorivan
