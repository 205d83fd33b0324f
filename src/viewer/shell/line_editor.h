// Edits one line of text in place at the cursor.
#pragma once

#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

inline constexpr std::size_t kMaxEditedLine = 80;

// Empties `text`, then lets the user type and edit it; Enter ends it, Esc
// clears it (or abandons an empty line).
void EditLine(Viewer& viewer, std::string& text);

}  // namespace zorivan
