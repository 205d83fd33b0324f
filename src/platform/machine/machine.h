// The emulated PC a program runs on: one struct that holds every platform
// service, built fresh for each run (and each test).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/dos/dos.h"
#include "platform/frontend/frontend.h"
#include "platform/heap/heap.h"
#include "platform/pc/pc.h"
#include "platform/runtime/runtime.h"

namespace pc {

struct Machine {
  // A null front end stands for a headless one with an empty script.
  Machine(Dos dos_, std::size_t heap_bytes, std::unique_ptr<FrontEnd> front_end_);
  ~Machine();

  Dos dos;
  Heap heap;
  Runtime runtime;
  TextScreen screen;
  Keyboard keyboard;
  Clock clock;
  Adapter adapter;
  std::unique_ptr<FrontEnd> front_end;
  // Files handed to the running program from outside (dropped on a window),
  // as DOS paths, oldest first: a front end adds them, the program takes
  // them when it waits for a command (WaitForKeyOrFiles).
  std::vector<std::string> arrived_files;

  // Waits for a key if none is waiting, then takes it (raw BIOS character;
  // an extended key gives 0 and then its scan code). Callers check
  // keyboard.CtrlBreakPending() for Ctrl-Break; when only Ctrl-Break is
  // pending this takes nothing, leaves the flag set and returns 3 (Ctrl-C).
  std::uint8_t ReadKey();
  // Waits until a key is in the buffer, Ctrl-Break was pressed or
  // arrived_files holds something; takes nothing.
  void WaitForKeyOrFiles();
  // Key-available test (polls the front end; consumes nothing).
  bool KeyAvailable();
  // Waits `delay_ms` of clock time.
  void Delay(std::uint32_t delay_ms);
  // Tells the front end the screen, mode or video memory changed.
  void Present();
  // Sounds the bell (character 7 was written).
  void Bell();
  // Tells the front end what the screen shows (FrontEnd::Caption).
  void Caption(const std::string& caption);
};

// Which front end PC_DISPLAY asks for ("terminal", "window", "headless"). By
// default: the terminal when standard input and output are terminals, else
// the window when a desktop display is there, else headless.
enum class FrontEndKind { kTerminal, kWindow, kHeadless };
// Whether DISPLAY or WAYLAND_DISPLAY (either may be null) names a display.
bool DisplayAvailable(const char* display, const char* wayland_display);
std::optional<FrontEndKind> FrontEndFromEnvironment(std::string& error);
// The same for PC_DISPLAY given as `value` (empty: unset), `interactive`
// saying whether standard input and output are terminals and
// `display_available` whether a desktop display is there.
std::optional<FrontEndKind> ParseFrontEndKind(std::string_view value, bool interactive,
                                              bool display_available, std::string& error);

// Builds the machine a program runs on from the environment: PC_DRIVES,
// PC_HEAP, PC_DISPLAY and, for headless, PC_KEYS (else standard input; a
// script of more than kKeyScriptMaxBytes is refused). nullptr with `error`
// set (naming the variable, or the script's line and token) when something is
// malformed. The string forms of the variables are Dos::ParseDrives,
// ParseHeapBytes and ParseFrontEndKind.
std::unique_ptr<Machine> MachineFromEnvironment(std::string& error);

// For tests and benchmarks: a machine whose C: is `c_drive` (a host
// directory, also the current directory), headless, playing `script`,
// writing to `out`, its `snap` writing PNG files. A script that does not
// parse gives nullptr, with the parser's message in `error` when one is
// given.
std::unique_ptr<Machine> MakeHeadlessMachine(std::string_view script, std::ostream& out,
                                             const std::string& c_drive,
                                             std::size_t heap_bytes = DefaultHeapBytes(),
                                             std::string* error = nullptr);

// Runs `program` on `machine` as a DOS program: Start, run with exit hooks,
// Finish; returns the exit code.
int RunOnMachine(Machine& machine, const std::function<void()>& program);

}  // namespace pc
