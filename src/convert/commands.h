// The commands of trazconv, one input file at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/output_file.h"
#include "convert/picture.h"

namespace trazconv {

enum class Command { kInfo, kPng, kPic, kCmp, kPack, kUnpack, kSheet };

// What the command line asks, apart from the input files.
struct Settings {
  Command command = Command::kInfo;
  bool json = false;                         // info: JSON lines
  Machine machine;                           // png: the machine shown on
  bool aspect = false;                       // png: scale to the monitor's 4:3
  zorivan::AdapterKind kind = zorivan::AdapterKind::kVga;  // pic, cmp: kind made
  std::uint16_t vga_type_word = 38559;       // pic, cmp: TypeWord of a vga picture
  OutputOptions output;                      // force, and how outputs are written
  bool skip_existing = false;                // pass over outputs that exist
  bool dry_run = false;                      // do all but write the output
};

// What one file came to: a line for standard output (info), a message for
// standard error (the reason of a failure, or a note), and whether it failed.
struct Outcome {
  bool ok = true;
  bool skipped = false;  // the output existed and was kept (--skip-existing)
  std::string out;       // whole lines, each ending in '\n'
  std::string err;       // whole lines, each ending in '\n'
  std::string reason;    // of a failure, without the file name
};

// The failure of `input` for `reason`.
Outcome Failure(const std::string& input, const std::string& reason);

// The kind that {kind} of --name gives for `input`: the kind shown (png),
// made (pic, cmp) or stored (pack, unpack: cga, herc_ega, vga). False with
// `error` set when the input is not one the command takes.
bool InputKind(const Settings& settings, const std::string& input, std::string& kind,
               std::string& error);

// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

// The "file" member of a JSON object for `path`, and when the name is not
// UTF-8 a "file_bytes" member with its bytes as numbers.
std::string JsonFileFields(const std::string& path);

// The JSON line of info --json for an input that failed.
std::string JsonError(const std::string& path, const std::string& reason);

// Whether `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// The extension of the outputs of `command` (".png", ".pic", ".cmp"); empty
// for info.
std::string OutputExtension(Command command);

// Runs the command on `input`, writing `output` (unused by info).
Outcome RunOne(const Settings& settings, const std::string& input, const std::string& output);

// The info line of `input`, as text or as a JSON object.
Outcome Info(const std::string& input, bool json);

}  // namespace trazconv
