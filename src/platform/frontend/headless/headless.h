// The headless front end: keys from a script, the screen written out on
// request, and a virtual clock. For scripts and tests.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Settings of a headless front end.
struct HeadlessOptions {
  // Polls in a row after which a script stuck on a plain key is stopped (a
  // harness that runs many scripts lowers it).
  std::uint64_t stuck_poll_limit = kStuckPollLimit;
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

// For tests: a machine whose C: is `c_drive` (a host directory, also the
// current directory), headless, playing `script`, writing to `out`. A script
// that does not parse gives nullptr, with the parser's message in `error`
// when one is given.
std::unique_ptr<Machine> MakeHeadlessMachine(std::string_view script, std::ostream& out,
                                             const std::string& c_drive,
                                             std::size_t heap_bytes = DefaultHeapBytes(),
                                             std::string* error = nullptr);

}  // namespace pc
