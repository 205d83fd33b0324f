// The interactive front ends a build has. Each build links one makers file
// (chosen by CMake): the native one makes the terminal and the window, the web
// one has neither, so that its program links no terminal, window, libpng or
// zlib code.
#pragma once

#include <memory>
#include <string>

#include "platform/frontend/frontend.h"
#include "platform/machine/machine.h"

namespace pc {

// The front end of `kind` (never kHeadless, which the machine builds from its
// key script itself); nullptr with `error` set when it cannot be made or this
// build has none of that kind.
std::unique_ptr<FrontEnd> MakeInteractiveFrontEnd(FrontEndKind kind, std::string& error);

}  // namespace pc
