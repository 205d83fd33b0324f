// The makers of the WebAssembly build: the page's canvas front end is made by
// the page's own entry point, so PC_DISPLAY can ask only for headless here;
// there is no libpng (the page saves its pictures through the canvas).
#include "platform/machine/makers/makers.h"

namespace pc {

std::unique_ptr<FrontEnd> MakeInteractiveFrontEnd(FrontEndKind kind, std::string& error) {
  error = std::string("PC_DISPLAY: the WebAssembly build has no ") +
          (kind == FrontEndKind::kTerminal ? "terminal" : "window") +
          " front end (use \"headless\")";
  return nullptr;
}

FrameWriter BuildFrameWriter() { return nullptr; }

}  // namespace pc
