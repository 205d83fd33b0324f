/*
 * Constructs the viewer state around one machine; every other field keeps its in-class default.
 */
#include "viewer/shell/viewer_state.h"

#include <utility>

namespace zorivan {

// The console is built on the same machine, and the argument list is moved in rather than copied.
Viewer::Viewer(pc::Machine& machine_, std::vector<std::string> arguments_)
    : machine(machine_), console(machine_), arguments(std::move(arguments_)) {}

}  // namespace zorivan
