// Tagging, the slide show of tagged slots, and stepping between loaded slots.
#pragma once

#include <cstdint>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Milliseconds to wait after each picture: 1000 / speed to the nearest whole
// millisecond (a half rounds up) above 0.05, otherwise 0.
std::uint16_t FrameDelayMs(double speed);

// Flips `slot`'s tag and redraws its line of the list screen in place.
void ToggleTag(Viewer& viewer, int slot);
// Shows the tagged slots 1..10 round and round, FrameDelayMs(speed) apart,
// until a key is waiting (the key is left in the keyboard buffer).
void CycleTagged(Viewer& viewer, double speed);
// Steps CurrentSlot up (10 wraps to 1) to the next slot holding a picture
// and shows it; a waiting key stops the search.
void ShowNextSlot(Viewer& viewer);
// As ShowNextSlot, stepping down (1 wraps to 10).
void ShowPreviousSlot(Viewer& viewer);

}  // namespace zorivan
