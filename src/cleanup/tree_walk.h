// The walk of a directory tree that removes the work files: depth first,
// pre-order, the work file of a directory before its subdirectories.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cleanup/screen.h"
#include "platform/dos/dos.h"

namespace korblane {

// The work file, as searched for (any case, every attribute) and as deleted
// and shown.
inline constexpr std::string_view kWorkFilePattern = "traz.trz";
inline constexpr std::string_view kWorkFileName = "Traz.trz";
// Every entry of a directory, and the attribute that adds subdirectories.
inline constexpr std::string_view kDirectoryPattern = "*.*";

// What a walk removed.
struct WalkTotals {
  // Bytes of the removed files, as the searches reported them. 64 bits: a
  // tree of plots passes 2 GiB easily.
  std::int64_t freed_bytes = 0;
  // Number of files removed.
  std::int64_t files_removed = 0;
};

// Called by the walk just before it enters a directory, with the directory's
// path as shown (ending in "\"), after the listing that found it: a test
// changes the tree there to see the walk cope with a tree that changes under
// it.
using WalkHook = std::function<void(std::string_view dir)>;

// Walks the tree below `start` (ending in "\"), showing progress and each
// removal on `screen` and deleting every work file. A directory that cannot
// be searched is passed over. A failed delete ends the program through
// pc::RunError with the DOS error code. Symbolic links to directories are
// never followed and no directory is walked twice. The depth is bounded only
// by the file system: the walk keeps its own stack of search records. The
// current directory of the start's drive follows the walk, so that each DOS
// call names one component, and is put back when the walk returns. A
// directory that is no longer the one listed when the walk enters it (it was
// replaced, by a link for instance) is passed over.
WalkTotals CleanDirectory(pc::Dos& dos, std::string_view start, Screen& screen,
                          const WalkHook& before_enter = {});

}  // namespace korblane
