// The machine that the tools outside the viewer (trazconv, the desktop
// plugins) show pictures on, and where they find its environ.par.
//
// The rule: `$XDG_CONFIG_HOME/zorivan/environ.par` (XDG_CONFIG_HOME unset,
// empty or relative counts as `~/.config`) when that file exists, else the
// installed default `<prefix>/share/zorivan/environ.par`, else the built-in
// machine below (the same VGA machine as the installed default). ZORIVAN keeps
// its own rule: its first argument names the directory of environ.par.
//
//   MachineConfig machine;
//   if (auto dir = FindEnvironDirectory(ConfigPlaces::FromEnvironment())) {
//     ReadMachineConfig(*dir, machine, error);
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace integration {

// What environ.par says of the machine: the screen type (line 1) and the
// palette values of set and clear pixels of EGA and VGA pictures (lines 4, 5).
struct MachineConfig {
  std::string screen_type = "vga";  // "hercules", "cga", "ega" or "vga"
  std::uint8_t foreground = 14;     // set pixels: khaki (rgbRGB 001110)
  std::uint8_t background = 1;      // clear pixels: blue (rgbRGB 000001)
};

// The places the rule looks at, taken from the environment by
// FromEnvironment() and given by hand in tests.
struct ConfigPlaces {
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, empty when unset
  std::string home;             // $HOME, empty when unset
  std::string installed_dir;    // the installed default's directory
  static ConfigPlaces FromEnvironment();
};

// The directory whose environ.par the rule picks; nullopt when none of the
// files exists (the built-in machine then applies).
std::optional<std::string> FindEnvironDirectory(const ConfigPlaces& places);

// Reads `directory`/environ.par: line 1 the screen type (at most 10
// characters), lines 4 and 5 the colours (a number each, its low 8 bits
// kept, as the viewer reads them). Reads at most the first kMostConfigBytes
// of the file, and only regular files. False with `error` naming the file
// and line, `machine` unchanged.
inline constexpr std::size_t kMostConfigBytes = 64 * 1024;
bool ReadMachineConfig(const std::string& directory, MachineConfig& machine, std::string& error);

// The machine the plugins use: the rule's environ.par, or the built-in
// machine when none exists or it cannot be read (a plugin has no one to tell).
MachineConfig ConfiguredMachine(const ConfigPlaces& places);

}  // namespace integration
