// The headless front end: keys from a script, the screen written out on
// request, and a virtual clock. For scripts and tests.
#pragma once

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

struct KeyScript;  // parsed script (defined in the implementation)

// Parses a key script; nullptr with `error` naming the line and token when
// malformed.
std::shared_ptr<const KeyScript> ParseKeyScript(std::string_view text, std::string& error);

// A headless front end playing `script`, writing dumps to `out`.
std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(std::shared_ptr<const KeyScript> script,
                                               std::ostream& out);

// For tests: a machine whose C: is `c_drive` (a host directory, also the
// current directory), headless, playing `script` (must parse), writing to `out`.
std::unique_ptr<Machine> MakeHeadlessMachine(std::string_view script, std::ostream& out,
                                             const std::string& c_drive,
                                             std::size_t heap_bytes = DefaultHeapBytes());

}  // namespace pc
