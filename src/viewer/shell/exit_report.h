// The viewer's exit hook: the end of every run reported in the program's own
// words, and exit code 0.
#pragma once

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Installs ExitReport as the exit hook, keeping the previous one.
void InstallExitReport(Viewer& viewer);
// The exit hook itself: writes the message for the exit code, puts the
// previous hook back and ends the program with code 0.
void ExitReport(Viewer& viewer);
// Writes the lines for exit code `code` (the header too, where it belongs).
void WriteExitMessage(Console& console, int code);

}  // namespace zorivan
