// The main program of the viewer: start-up, environ.par, the pictures of the
// command line, and the command loop with its dispatch table.
#pragma once

#include <string>
#include <vector>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Runs the whole viewer on `machine` (start-up, loop, exit report) and
// returns the program's exit code.
int RunZorivan(pc::Machine& machine, const std::vector<std::string>& arguments);
// Runs the whole viewer with an existing state (tests inspect it afterwards).
int RunViewer(Viewer& viewer);

// Start-up steps 1 to 14 (allocation, state, exit hook, PathName, environ.par,
// command-line pictures, list screen).
void StartUp(Viewer& viewer);
// Reads environ.par from the configuration directory; I/O errors end the program.
void ReadEnvironPar(Viewer& viewer);
// Loads the pictures named on the command line.
void LoadCommandLinePictures(Viewer& viewer);
// Waits for a key, loading the files that arrive meanwhile (dropped on a
// window) into the next free slots as the same names on the command line
// would, then showing the list with the loads' messages.
void LoadArrivingFiles(Viewer& viewer);
// Runs commands until Quit (or an esc on the text screen ends the program).
void RunCommandLoop(Viewer& viewer);
// Carries out `viewer.command_word` by the dispatch table.
void DispatchCommand(Viewer& viewer);
// False only when a search for `name` with attribute 63 reports error 18.
bool FileExists(Viewer& viewer, const std::string& name);

}  // namespace zorivan
