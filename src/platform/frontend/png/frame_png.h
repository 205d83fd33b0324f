// A rendered frame written as a PNG file through libpng: the headless front
// end's `snap` and the window's screenshots. Host-only: a build without
// libpng (the web build) leaves this module out, and the headless front end
// then writes no PNG (see HeadlessOptions::write_frame).
#pragma once

#include <string>

#include "platform/adapter/adapter.h"

namespace pc {

// Writes `frame` to `path` as an 8-bit RGB PNG, one image pixel per frame
// pixel; false with `error` set when the frame is empty or the file cannot
// be written.
bool WriteFramePng(const Frame& frame, const std::string& path, std::string& error);

}  // namespace pc
