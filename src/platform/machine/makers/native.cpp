// The makers of the Linux build: the terminal and the desktop window, and
// PNG snaps through libpng.
#include <cerrno>

#include "platform/frontend/png/frame_png.h"
#include "platform/frontend/terminal/terminal.h"
#include "platform/frontend/window/window.h"
#include "platform/machine/makers/makers.h"

namespace pc {

std::unique_ptr<FrontEnd> MakeInteractiveFrontEnd(FrontEndKind kind, std::string& error) {
  if (kind == FrontEndKind::kTerminal) return MakeTerminalFrontEnd();
  return MakeWindowFrontEnd(program_invocation_short_name, error);
}

FrameWriter BuildFrameWriter() { return WriteFramePng; }

}  // namespace pc
