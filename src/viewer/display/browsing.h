// Tagging, the slide show of tagged slots, and stepping between loaded slots.
#pragma once

#include <cstdint>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Milliseconds to wait after each picture: 1000 / speed to the nearest whole
// millisecond (a half rounds up) above 0.05, otherwise 0.
std::uint16_t FrameDelayMs(double speed);

void ToggleTag(Viewer& viewer, int slot);
void CycleTagged(Viewer& viewer, double speed);
void ShowNextSlot(Viewer& viewer);
void ShowPreviousSlot(Viewer& viewer);

}  // namespace zorivan
