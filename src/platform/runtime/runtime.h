// The language run-time as a DOS program saw it: run-time errors, the chain of
// exit hooks, Halt, and the run-time's own error report.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace pc {

// Run-time and I/O error codes the programs meet.
namespace error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kDiskReadError = 100;  // also: block read shorter than asked
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumber = 106;
inline constexpr int kStackOverflow = 202;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kCtrlBreak = 255;
}  // namespace error

// The one exception type: thrown by the run-time to end the program (a
// run-time error, or Halt) and caught only at a program's entry point by
// RunProgram, which then runs the exit hooks. Nothing else throws for control.
struct ProgramEnd {
  int exit_code = 0;
  bool is_error = false;     // a run-time error, reported with its address
  std::uint32_t address = 0;  // segment:offset of the failing call, for the report
};

// Ends the program with run-time error `code` (throws ProgramEnd).
[[noreturn]] void RunError(int code);
// Ends the program normally with `code` (throws ProgramEnd).
[[noreturn]] void Halt(int code);

// "Runtime error NNN at SSSS:OOOO." (NNN three digits, hex segment:offset).
std::string RuntimeErrorReport(int code, std::uint32_t address);

// Exit-hook chain state of one running program.
class Runtime {
 public:
  using ExitHook = std::function<void()>;

  // The installed exit hook; a program saves the old value and installs its
  // own, and its hook puts the saved one back before it ends, as with DOS.
  ExitHook exit_hook;
  // Exit code of the ending program, readable by exit hooks.
  int exit_code = 0;
  // Whether the program is ending by a run-time error, and where.
  bool error_pending = false;
  std::uint32_t error_address = 0;

  // Runs `body`; catches ProgramEnd; runs the exit-hook chain (a hook may
  // Halt again, which updates the exit code and clears the pending error);
  // writes the run-time's report to `report` when an error is still pending
  // after the chain; returns the exit code.
  int RunProgram(const std::function<void()>& body, std::ostream& report);
};

}  // namespace pc
