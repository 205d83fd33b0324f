// The keyboard rules of a desktop front end, whatever toolkit reports the
// keys: which key press or typed text becomes which key a PC BIOS delivers.
// A front end names each key press in the toolkit-neutral terms below; the
// rules keep the little state the alternative keys need.
//
//   raster::KeyRules rules;
//   for (const raster::PcKey& key : rules.Press({raster::HostKey::kFunction, 3}))
//     raster::Deliver(key, machine.keyboard);  // F3
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/pc.h"

namespace pc::raster {

// One key for the PC, or a key the front end keeps for itself.
struct PcKey {
  enum class Kind { kChar, kExtended, kCtrlBreak, kToggleFullScreen };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const PcKey&) const = default;
};

// A key as the desktop names it, without the text it may type.
enum class HostKey : std::uint8_t {
  kOther,     // no PC meaning of its own (it may still type text)
  kModifier,  // Shift, Ctrl, Alt, AltGr, the logo keys, the lock keys
  kLetter,    // index: 0 for A .. 25 for Z
  kDigit,     // index: the digit, on the main block (not the number pad)
  kFunction,  // index: 1 for F1 .. 12 for F12
  kEnter,
  kEscape,
  kTab,
  kBackspace,
  kPause,
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
};

// One key pressed, with the modifiers held.
struct KeyPress {
  HostKey key = HostKey::kOther;
  int index = 0;          // see HostKey
  bool keypad = false;    // on the number pad: its cursor keys act only with Num Lock off
  bool shift = false;     // either Shift
  bool ctrl = false;      // either Ctrl
  bool alt = false;       // either Alt (the right one is AltGr on many layouts)
  bool left_alt = false;  // the left Alt, the only one that makes Alt-letter keys
  bool num_lock = false;
  bool repeat = false;  // the key is held and repeats
};

// Code page 437 character of a code point, if the code page has it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Key presses and typed text to keys. Printable characters come from typed
// text (so every keyboard layout types what its caps show); key presses give
// the keys that type no text and the Ctrl and Alt combinations. For desktops
// that keep the F-keys for themselves (Alt here is the left Alt key):
//   Alt-1 .. Alt-9, Alt-0             -> Alt-F1 .. Alt-F10
//   Alt-f, then 1 .. 9, 0             -> F1 .. F10
//   Alt-t, then 1 .. 9, 0             -> Ctrl-F1 .. Ctrl-F10
// F11 and Alt-Enter are the full-screen key.
class KeyRules {
 public:
  // The keys a key press stands for (often none: the text it types follows).
  std::vector<PcKey> Press(const KeyPress& press);
  // The keys of typed text (UTF-8): one character each, those the code page
  // lacks dropped; none right after a press that was taken whole (Alt-1,
  // Ctrl-C...), whose text the desktop may still send.
  std::vector<PcKey> Text(std::string_view utf8);

 private:
  enum class Prefix { kNone, kFunction, kCtrlFunction };
  Prefix prefix_ = Prefix::kNone;
  bool drop_text_ = false;
};

// Pushes a PC key into the BIOS buffer (Ctrl-Break raises the break flag);
// the front end's own keys are not for the PC and are ignored.
void Deliver(const PcKey& key, Keyboard& keyboard);

}  // namespace pc::raster
