// What the terminal can do, as far as the environment tells: colours and
// the graphics protocol. Sixel support is asked of the terminal itself.
#pragma once

#include <functional>
#include <string>

#include "platform/frontend/terminal/key_decoder.h"
#include "platform/frontend/terminal/picture_painter.h"
#include "platform/frontend/terminal/screen_painter.h"

namespace pc::terminal {

// Settings of the terminal front end.
struct TerminalOptions {
  ColourMode colours = ColourMode::kAnsi16;           // truecolour when COLORTERM says so
  PictureProtocol protocol = PictureProtocol::kSymbols;  // kitty when that terminal is detected
  bool ask_for_sixels = true;  // send a Device Attributes query at start
  int sixel_reply_wait_ms = 300;  // how long to wait for its answer
  // The largest sixel image the terminal draws: its answer to the graphics
  // attributes query sent with the Device Attributes one; without an answer
  // 1000 x 1000, a usual default limit (a terminal drops a larger image
  // whole).
  PixelLimit sixel_limit{1000, 1000};
  std::string term;  // terminfo name for key decoding (empty: $TERM)
};

// Reads COLORTERM, TERM, KITTY_WINDOW_ID and TMUX through `get`.
TerminalOptions OptionsFromEnvironment(const std::function<const char*(const char*)>& get);

}  // namespace pc::terminal
