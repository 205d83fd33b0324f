#include "platform/runtime/runtime.h"

#include <cstdio>

namespace pc {

namespace {

// Where the run-time says a run-time error happened. A DOS program reports
// the code address of the failing call; ours has no such address, so every
// error names one fixed, plausible segment:offset in the program's code.
constexpr std::uint32_t kErrorAddress = 0x02C5'00A8;

void Record(Runtime& runtime, const ProgramEnd& end) {
  runtime.exit_code = end.exit_code;
  runtime.error_pending = end.is_error;
  runtime.error_address = end.is_error ? end.address : 0;
}

}  // namespace

void RunError(int code) { throw ProgramEnd{code, true, kErrorAddress}; }

void Halt(int code) { throw ProgramEnd{code, false, 0}; }

std::string RuntimeErrorReport(int code, std::uint32_t address) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", code,
                static_cast<unsigned>(address >> 16), static_cast<unsigned>(address & 0xFFFF));
  return text;
}

int Runtime::RunProgram(const std::function<void()>& body, std::ostream& report) {
  exit_code = 0;
  error_pending = false;
  error_address = 0;
  try {
    body();
  } catch (const ProgramEnd& end) {
    Record(*this, end);
  }
  // The DOS run-time's exit sequence: take the installed hook, clear the
  // slot, call it; a hook that put the previous hook back makes the loop
  // call that one next. A hook that ends the program again (Halt or a
  // run-time error) replaces the exit code and the pending error.
  while (exit_hook) {
    ExitHook hook = std::move(exit_hook);
    exit_hook = nullptr;
    try {
      hook();
    } catch (const ProgramEnd& end) {
      Record(*this, end);
    }
  }
  if (error_pending) report << RuntimeErrorReport(exit_code, error_address);
  return exit_code;
}

}  // namespace pc
