// Building a machine from the process environment, and the headless machine
// the tests use. Both hand the headless front end the build's frame writer
// for `snap`. The interactive front ends and the frame writer come from the
// build's makers file (makers/), so that this file names none of them.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/frontend/headless/headless.h"
#include "platform/machine/machine.h"
#include "platform/machine/makers/makers.h"

namespace pc {
namespace {

// Drive number of C:.
constexpr int kDriveC = 2;

enum class ReadOutcome { kRead, kFailed, kTooLong };

// Reads all of `in` into `text`, but never more than one byte beyond
// kKeyScriptMaxBytes: an endless stream is refused, not read until memory
// runs out.
ReadOutcome ReadScript(std::istream& in, std::string& text) {
  text.clear();
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kKeyScriptMaxBytes) return ReadOutcome::kTooLong;
  }
  return in.bad() ? ReadOutcome::kFailed : ReadOutcome::kRead;
}

std::string TooLongMessage(const std::string& source) {
  return source + ": longer than " + std::to_string(kKeyScriptMaxBytes) + " bytes (" +
         std::to_string(kKeyScriptMaxBytes >> 20) + " MiB), the most a key script may hold";
}

// A headless front end whose `snap` writes with the build's frame writer.
HeadlessOptions HostHeadlessOptions() {
  HeadlessOptions options;
  options.write_frame = BuildFrameWriter();
  return options;
}

}  // namespace

bool DisplayAvailable(const char* display, const char* wayland_display) {
  return (display != nullptr && display[0] != '\0') ||
         (wayland_display != nullptr && wayland_display[0] != '\0');
}

std::optional<FrontEndKind> FrontEndFromEnvironment(std::string& error) {
  const char* value = std::getenv("PC_DISPLAY");
  return ParseFrontEndKind(value == nullptr ? std::string_view() : std::string_view(value),
                           isatty(STDIN_FILENO) && isatty(STDOUT_FILENO),
                           DisplayAvailable(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")),
                           error);
}

std::optional<FrontEndKind> ParseFrontEndKind(std::string_view value, bool interactive,
                                              bool display_available, std::string& error) {
  if (value.empty()) {
    if (interactive) return FrontEndKind::kTerminal;
    return display_available ? FrontEndKind::kWindow : FrontEndKind::kHeadless;
  }
  const std::string name(value);
  if (name == "terminal") return FrontEndKind::kTerminal;
  if (name == "window") return FrontEndKind::kWindow;
  if (name == "headless") return FrontEndKind::kHeadless;
  error =
      "PC_DISPLAY: unknown display \"" + name + "\" (use \"terminal\", \"window\" or \"headless\")";
  return std::nullopt;
}

std::unique_ptr<Machine> MachineFromEnvironment(std::string& error) {
  const auto drives = Dos::DrivesFromEnvironment(error);
  if (!drives) return nullptr;
  const auto heap_bytes = HeapBytesFromEnvironment(error);
  if (!heap_bytes) return nullptr;
  const auto kind = FrontEndFromEnvironment(error);
  if (!kind) return nullptr;

  std::unique_ptr<FrontEnd> front_end;
  if (*kind != FrontEndKind::kHeadless) {
    front_end = MakeInteractiveFrontEnd(*kind, error);
    if (!front_end) return nullptr;
  } else {
    // The whole script is read and checked before the program starts.
    std::string text;
    std::string source;
    const char* keys_path = std::getenv("PC_KEYS");
    if (keys_path != nullptr && keys_path[0] != '\0') {
      source = std::string("PC_KEYS file \"") + keys_path + "\"";
      errno = 0;
      std::ifstream file(keys_path, std::ios::binary);
      const ReadOutcome outcome = file ? ReadScript(file, text) : ReadOutcome::kFailed;
      if (outcome == ReadOutcome::kFailed) {
        const int code = errno;
        error = source + ": cannot be read" + (code != 0 ? std::string(": ") + std::strerror(code) : "");
        return nullptr;
      }
      if (outcome == ReadOutcome::kTooLong) {
        error = TooLongMessage(source);
        return nullptr;
      }
    } else {
      source = "key script on standard input";
      const ReadOutcome outcome = ReadScript(std::cin, text);
      if (outcome != ReadOutcome::kRead) {
        error =
            outcome == ReadOutcome::kTooLong ? TooLongMessage(source) : source + ": cannot be read";
        return nullptr;
      }
    }
    std::string parse_error;
    auto script = ParseKeyScript(text, parse_error);
    if (!script) {
      error = source + ", " + parse_error;
      return nullptr;
    }
    front_end = MakeHeadlessFrontEnd(std::move(script), std::cout, HostHeadlessOptions());
  }
  return std::make_unique<Machine>(Dos(*drives), *heap_bytes, std::move(front_end));
}

std::unique_ptr<Machine> MakeHeadlessMachine(std::string_view script, std::ostream& out,
                                             const std::string& c_drive, std::size_t heap_bytes,
                                             std::string* error) {
  std::string parse_error;
  auto parsed = ParseKeyScript(script, parse_error);
  if (!parsed) {
    if (error != nullptr) *error = parse_error;
    return nullptr;
  }
  auto machine = std::make_unique<Machine>(
      Dos(Dos::DriveMap{{kDriveC, c_drive}}), heap_bytes,
      MakeHeadlessFrontEnd(std::move(parsed), out, HostHeadlessOptions()));
  machine->dos.SetCurrentDrive(kDriveC);
  machine->dos.ChangeDirectory("C:\\");
  return machine;
}

}  // namespace pc
