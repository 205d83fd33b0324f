// The window front end: the PC display in a desktop window.
#pragma once

#include <memory>
#include <string>

#include "platform/frontend/frontend.h"

namespace pc {

// A front end in a new desktop window titled `title`, its text in the PC
// font of the console-data package. Nothing, with `error` naming the cause,
// when no window can be opened or the font cannot be read. PC_SCREENSHOTS,
// when set, names a directory that receives every presented window as a PNG.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const std::string& title, std::string& error);

}  // namespace pc
