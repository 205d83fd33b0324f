#include "viewer/shell/exit_report.h"

#include <array>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace zorivan {

namespace {

// The lines written for one exit code; `header` puts the error banner and a
// bell line before them.
struct ExitMessage {
  int code = 0;
  bool header = true;
  std::array<std::string_view, 4> lines{};
  int line_count = 1;
};

// Exit codes: DOS and I/O errors below 150, 150 + the critical-error number
// for disk and device errors, 200-207 for run-time faults, 255 for Ctrl-Break.
const std::array<ExitMessage, 40> kMessages = {{
    {0, false, {""}},
    {2, true, {"The file does not exist."}},
    {3, true, {"Path not found."}},
    {4, true, {"Too many open files."}},
    {5, true, {"File access denied."}},
    {6, true, {"Invalid file handle."}},
    {12, true, {"Invalid file access code."}},
    {15, true, {"Invalid drive number."}},
    {16, true, {"Cannot remove current directory."}},
    {17, true, {"Cannot rename a file accross drives."}},
    {100,
     true,
     {"", "Unexpected end of file - the amount of data in the file is less",
      "than the amount indicated by the number of lines and points per",
      "line as specified by the data file."},
     4},
    {101, true, {"Disk write error: disk is full."}},
    {102, true, {"File not assigned a filename."}},
    {103, false, {""}},
    {104, true, {"File not open for input."}},
    {105, true, {"File not open for output."}},
    {106, true, {"Invalid numeric value in text file."}},
    {150, true, {"Disk is write-protected."}},
    {151, true, {"Unknown Unit."}},
    {152, true, {"Drive not ready."}},
    {153, true, {"Unknown command."}},
    {154, true, {"CRC error in data."}},
    {155, true, {"Bad drive request structure length."}},
    {156, true, {"Disk seek error."}},
    {157, true, {"Unknown media type."}},
    {158, true, {"Sector not found."}},
    {159, true, {"Printer out of paper."}},
    {160, true, {"Device write fault."}},
    {161, true, {"Device read fault."}},
    {162, true, {"Hardware failure."}},
    {200, true, {"Division by zero."}},
    {201, true, {"Range check error."}},
    {202, true, {"Stack overflow error."}},
    {203, true, {"Heap overflow error."}},
    {204, true, {"Invalid pointer operation."}},
    {205, true, {"Floating point overflow."}},
    {206, true, {"Floating point underflow."}},
    {207, true, {"Invalid floating point operation."}},
    {255, true, {"Unknown error"}},
    {-1, true, {}, 0},  // any other code: the banner alone
}};

constexpr char kBellCharacter = 7;

}  // namespace

void WriteExitMessage(Console& console, int code) {
  const ExitMessage* message = &kMessages.back();
  for (const ExitMessage& candidate : kMessages) {
    if (candidate.code == code) {
      message = &candidate;
      break;
    }
  }
  if (message->header) {
    console.WriteLn("*** Error detected ***");
    console.Write(kBellCharacter);
    console.WriteLn();
  }
  for (int i = 0; i < message->line_count; ++i) {
    console.WriteLn(message->lines[i]);
  }
}

void InstallExitReport(Viewer& viewer) {
  pc::Runtime& runtime = viewer.machine.runtime;
  viewer.previous_exit_hook = runtime.exit_hook;
  runtime.exit_hook = [&viewer] { ExitReport(viewer); };
}

void ExitReport(Viewer& viewer) {
  pc::Runtime& runtime = viewer.machine.runtime;
  // The exit code is a 16-bit word; anything that does not fit a byte is
  // reported as 255.
  int code = runtime.exit_code;
  int reported = (code >= 0 && code < 256) ? code : 255;
  WriteExitMessage(viewer.console, reported);
  runtime.exit_hook = viewer.previous_exit_hook;
  // Ending afresh with 0 clears the recorded error, so the run-time adds no
  // report of its own.
  pc::Halt(0);
}

}  // namespace zorivan
