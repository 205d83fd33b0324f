// Lists the entries of a mask in five columns in the command window.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

void ListDirectory(Viewer& viewer, const std::string& mask, std::uint8_t attribute);

}  // namespace zorivan
