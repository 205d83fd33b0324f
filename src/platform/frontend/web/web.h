// The web front end: the PC on a page's <canvas>, keys from the page, the
// real clock, waiting under ASYNCIFY (the program's stack is put aside while
// the browser runs its event loop). Built only by the WebAssembly build.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>

#include "platform/adapter/adapter.h"
#include "platform/frontend/frontend.h"
#include "platform/frontend/headless/key_script.h"
#include "platform/frontend/raster/key_rules.h"
#include "platform/frontend/raster/psf_font.h"

namespace pc::web {

// What the page hands the running program between its waits: keys typed or
// pressed on the key bar, and a request to end the run (the page's Restart).
// The page's handlers fill it; the front end empties it at each wait and poll.
struct Inbox {
  std::deque<raster::PcKey> keys;
  // From now on every wait and poll presses Ctrl-Break, as when a window is
  // closed: the program ends by its own way out.
  bool end_requested = false;
};

struct WebOptions {
  // The keys= script, played after the start; null for none.
  std::shared_ptr<const KeyScript> script;
};

// The picture on the page's canvas: the last frame a web front end handed
// the page (kept after its run ends, for Save PNG and a resized page);
// width 0 before the first.
const Frame& ShownFrame();

// A front end over `inbox` (which must outlive it) drawing text with `font`;
// dumps and colours of the script go to `out`.
std::unique_ptr<FrontEnd> MakeWebFrontEnd(Inbox& inbox, const raster::PcFont& font,
                                          WebOptions options, std::ostream& out);

}  // namespace pc::web
