// The interactive front ends and the frame writer a build has. Each build
// links one makers file (chosen by CMake): the native one makes the terminal
// and the window and writes PNG snaps, the web one has none of them, so that
// its program links no terminal, window, libpng or zlib code.
#pragma once

#include <memory>
#include <string>

#include "platform/frontend/frontend.h"
#include "platform/frontend/headless/headless.h"
#include "platform/machine/machine.h"

namespace pc {

// The front end of `kind` (never kHeadless, which the machine builds from its
// key script itself); nullptr with `error` set when it cannot be made or this
// build has none of that kind.
std::unique_ptr<FrontEnd> MakeInteractiveFrontEnd(FrontEndKind kind, std::string& error);

// What the headless front end's `snap` writes with: the PNG writer, or none
// in a build without libpng (`snap` then says so in the output).
FrameWriter BuildFrameWriter();

}  // namespace pc
