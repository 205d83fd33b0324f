// trazconv: the command line, the batch of files and its report.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace trazconv {

// Where a run writes, and how it may spread its work.
struct Console {
  std::FILE* out = stdout;          // info lines, --help, --version
  std::FILE* err = stderr;          // messages, notes, the progress bar
  bool err_is_terminal = false;     // draw the progress bar
  unsigned threads = 1;             // workers for a large batch
  const std::atomic<bool>* stop = nullptr;  // set by a signal: start no more files
  bool unnamed_temporary = true;    // outputs through O_TMPFILE where there is one
  // Called before each complete output gets its name (tests stop there).
  std::function<void(const std::string&)> before_naming;
};

// The usage text of --help.
extern const char* const kUsage;

// Runs trazconv with `arguments` (the program name excluded). Returns the
// exit status: 0 all went well, 1 some file failed, 2 a usage error, 130
// interrupted.
int RunTrazconv(const std::vector<std::string>& arguments, const Console& console);

}  // namespace trazconv
