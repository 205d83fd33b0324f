// The terminal front end: the PC screen, keys and pictures in the user's
// terminal.
#pragma once

#include <memory>

#include "platform/frontend/frontend.h"

namespace pc {

// A front end over the process's terminal (standard input and output).
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd();

}  // namespace pc
