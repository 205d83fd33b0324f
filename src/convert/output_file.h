// Writing an output file whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace trazconv {

// Writes `bytes` to `path` through a temporary file in the same directory,
// renamed into place once complete, so that no half-written file ever bears
// the name. An existing `path` is kept, and false returned, unless `force`.
// False with `error` set on any failure; the temporary file is removed.
bool WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, bool force,
                     std::string& error);

}  // namespace trazconv
