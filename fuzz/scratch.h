// A scratch directory for one fuzz process, on tmpfs where there is one (its
// listings come in the reverse order of creation, unlike a hashed disk
// directory), removed when the process ends.
#pragma once

#include <filesystem>

namespace fuzzing {

// The process's scratch directory, made on first use.
const std::filesystem::path& ScratchDirectory();

}  // namespace fuzzing
