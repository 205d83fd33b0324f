// The commands of trazconv, one input file at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/picture.h"

namespace trazconv {

enum class Command { kInfo, kPng, kPic, kCmp, kPack, kUnpack };

// What the command line asks, apart from the input files.
struct Settings {
  Command command = Command::kInfo;
  bool json = false;                         // info: JSON lines
  Machine machine;                           // png: the machine shown on
  bool aspect = false;                       // png: scale to the monitor's 4:3
  zorivan::AdapterKind kind = zorivan::AdapterKind::kVga;  // pic, cmp: kind made
  std::uint16_t vga_type_word = 38559;       // pic, cmp: TypeWord of a vga picture
  bool force = false;                        // replace existing outputs
};

// What one file came to: a line for standard output (info), a message for
// standard error (the reason of a failure, or a note), and whether it failed.
struct Outcome {
  bool ok = true;
  std::string out;  // whole lines, each ending in '\n'
  std::string err;  // whole lines, each ending in '\n'
};

// The extension of the outputs of `command` (".png", ".pic", ".cmp"); empty
// for info.
std::string OutputExtension(Command command);

// Runs the command on `input`, writing `output` (unused by info).
Outcome RunOne(const Settings& settings, const std::string& input, const std::string& output);

// The info line of `input`, as text or as a JSON object.
Outcome Info(const std::string& input, bool json);

}  // namespace trazconv
