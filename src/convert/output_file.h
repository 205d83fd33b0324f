// Writing an output file whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace trazconv {

// How an output is written.
struct OutputOptions {
  bool force = false;              // replace an existing regular file
  bool unnamed_temporary = true;   // write through O_TMPFILE where the file system has it
  // Called with the output's path once its bytes are written and before it
  // gets its name (tests stop a process there); may be empty.
  std::function<void(const std::string&)> before_naming;
};

// How writing an output went.
enum class WriteStatus {
  kWritten,  // the output bears its name, complete
  kExists,   // a file of that name exists and was kept (no force)
  kFailed,   // nothing written; the reason in `error`
};

// Writes `bytes` to `path` so that no half-written file ever bears the name
// and, where the file system has O_TMPFILE, nothing at all is left when the
// process dies midway: the bytes go to an unnamed file in the output's
// directory, linked under `path` once complete, never over an existing file.
// Elsewhere they go to a temporary name in that directory, renamed into
// place without replacing (a process killed midway leaves that hidden
// file). With `force`, an existing regular file is replaced; anything else
// there (a directory, FIFO, device, socket or symbolic link) is refused.
// `error` is set for kExists and kFailed.
WriteStatus WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes,
                            const OutputOptions& options, std::string& error);

}  // namespace trazconv
