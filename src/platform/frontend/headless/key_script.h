// The parsed form of a key script: a list of steps, each a press of keys or
// an output request, played in order by the headless front end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace pc {

// One key as the BIOS buffer receives it.
struct ScriptKey {
  enum class Kind {
    kChar,       // `code` is the character
    kExtended,   // 0 then `code`, the scan code
    kCtrlBreak,  // sets the keyboard's Ctrl-Break flag
  };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;
  bool operator==(const ScriptKey&) const = default;
};

// Puts `key` into `keyboard` as the PC keyboard delivers it.
void PressScriptKey(const ScriptKey& key, Keyboard& keyboard);

// One step of the script.
struct ScriptStep {
  enum class Kind {
    kKeys,     // press `keys` together
    kDump,     // write the text screen
    kColours,  // write the attributes of the text screen
    kSnap,     // write the graphics frame to `file` as a PNG
  };
  Kind kind = Kind::kKeys;
  std::vector<ScriptKey> keys;  // kKeys: at least one
  bool timed = false;           // kKeys: pressed `delay_ms` after the previous press
  std::uint32_t delay_ms = 0;   // kKeys when timed
  std::string file;             // kSnap: host path of the PNG
  int line = 0;                 // line of the script the step came from (from 1)
};

struct KeyScript {
  std::vector<ScriptStep> steps;
};

}  // namespace pc
