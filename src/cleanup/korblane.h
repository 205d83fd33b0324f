// KORBLANE, the clean-up utility: removes every TRAZ.TRZ work file in a
// directory tree and reports the bytes freed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cleanup/screen.h"
#include "cleanup/tree_walk.h"
#include "platform/dos/dos.h"

namespace korblane {

// The usage request: exactly this one argument, nothing else.
inline constexpr std::string_view kUsageArgument = "?";

// The directory the walk starts in, always ending in "\": the first argument
// as given, or the current directory of the current drive ("C:\WORK\").
std::string StartDirectory(const std::vector<std::string>& arguments, const pc::Dos& dos);

// The program's steps: banner, then the usage text or the walk and the total.
// A failed delete ends the program through pc::RunError. `before_enter` is
// the walk's hook (see CleanDirectory).
void Korblane(const std::vector<std::string>& arguments, pc::Dos& dos, Screen& screen,
              const WalkHook& before_enter = {});

// The whole program inside the run-time: runs Korblane, writes the
// run-time's report ("Runtime error 005 at SSSS:OOOO.") to `out` after a
// failed delete, and returns the exit code.
int RunKorblane(const std::vector<std::string>& arguments, pc::Dos& dos, std::ostream& out,
                ScreenOptions options, const WalkHook& before_enter = {});

}  // namespace korblane
