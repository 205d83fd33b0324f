// The headless front end: keys from a script, the screen written out on
// request, and a virtual clock. For scripts and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/frontend/frontend.h"
#include "platform/machine/machine.h"

namespace pc {

// Clock time one key-available test costs, so that a loop without a delay
// still reaches a timed key.
inline constexpr std::uint32_t kPollCostMs = 1;
// Key-available tests in a row, with no wait for a key, after which a script
// whose next key is a plain one is stopped with Ctrl-Break: only a wait can
// take a plain key, so the program would otherwise spin for ever.
inline constexpr std::uint64_t kStuckPollLimit = 100000;

// Writes a frame to a host file (WriteFramePng of platform/frontend/png);
// false with `error` set when it cannot.
using FrameWriter =
    std::function<bool(const Frame& frame, const std::string& path, std::string& error)>;

// Settings of a headless front end.
struct HeadlessOptions {
  // Polls in a row after which a script stuck on a plain key is stopped (a
  // harness that runs many scripts lowers it).
  std::uint64_t stuck_poll_limit = kStuckPollLimit;
  // What `snap` writes with. This library does not link libpng, so the host
  // side hands it the PNG writer; without one, `snap` writes no file and
  // says so in the output.
  FrameWriter write_frame;
};

// Most bytes of a key script: a larger one (an endless stream such as
// /dev/zero) is refused rather than read whole.
inline constexpr std::size_t kKeyScriptMaxBytes = std::size_t{16} << 20;

struct KeyScript;  // parsed script (defined in the implementation)

// Parses a key script; nullptr with `error` naming the line and token when
// malformed.
std::shared_ptr<const KeyScript> ParseKeyScript(std::string_view text, std::string& error);

// A headless front end playing `script`, writing dumps to `out`.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(std::shared_ptr<const KeyScript> script,
                                               std::ostream& out, HeadlessOptions options = {});

}  // namespace pc
