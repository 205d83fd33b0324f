// DOM key codes (UI Events KeyboardEvent code values) to the shared key
// rules' host keys.
#include "platform/frontend/web/web_keys.h"

#include <array>
#include <string_view>

namespace pc::web {
namespace {

using raster::HostKey;

// Turns a DOM KeyboardEvent code string and a packed modifier bitmask into a raster::KeyPress.
// DomKeyPress first copies the modifier bits into the press. It then tries three patterns in
// order: a letter code KeyA to KeyZ, a digit code Digit0 to Digit9, and an F code whose number
// NumberAfter extracts and which must be 1 to 12. Any other code is searched for in kNamed, which
// also marks keypad codes. A code matched by none of these keeps the key that a default
// raster::KeyPress holds.
struct Named {
  std::string_view code;
  HostKey key;
  bool keypad;
};

// Searched front to back only after the letter, digit and F-key patterns fail. Each code appears
// once, so the order does not change the result. Numpad digits map to navigation keys with keypad
// set, so Numpad7 and Home differ only in that flag. Every shift, control, alt, meta and lock code
// maps to kModifier.
constexpr std::array<Named, 37> kNamed = {{
    {"Enter", HostKey::kEnter, false},         {"NumpadEnter", HostKey::kEnter, true},
    {"Escape", HostKey::kEscape, false},       {"Tab", HostKey::kTab, false},
    {"Backspace", HostKey::kBackspace, false}, {"Pause", HostKey::kPause, false},
    {"Home", HostKey::kHome, false},           {"ArrowUp", HostKey::kUp, false},
    {"PageUp", HostKey::kPageUp, false},       {"ArrowLeft", HostKey::kLeft, false},
    {"ArrowRight", HostKey::kRight, false},    {"End", HostKey::kEnd, false},
    {"ArrowDown", HostKey::kDown, false},      {"PageDown", HostKey::kPageDown, false},
    {"Insert", HostKey::kInsert, false},       {"Delete", HostKey::kDelete, false},
    {"Numpad7", HostKey::kHome, true},         {"Numpad8", HostKey::kUp, true},
    {"Numpad9", HostKey::kPageUp, true},       {"Numpad4", HostKey::kLeft, true},
    {"Numpad6", HostKey::kRight, true},        {"Numpad1", HostKey::kEnd, true},
    {"Numpad2", HostKey::kDown, true},         {"Numpad3", HostKey::kPageDown, true},
    {"Numpad0", HostKey::kInsert, true},       {"NumpadDecimal", HostKey::kDelete, true},
    {"ShiftLeft", HostKey::kModifier, false},  {"ShiftRight", HostKey::kModifier, false},
    {"ControlLeft", HostKey::kModifier, false}, {"ControlRight", HostKey::kModifier, false},
    {"AltLeft", HostKey::kModifier, false},    {"AltRight", HostKey::kModifier, false},
    {"MetaLeft", HostKey::kModifier, false},   {"MetaRight", HostKey::kModifier, false},
    {"CapsLock", HostKey::kModifier, false},   {"NumLock", HostKey::kModifier, false},
    {"ScrollLock", HostKey::kModifier, false},
}};

// The number after `prefix` in `code` ("F10" -> 10), or -1.
int NumberAfter(std::string_view code, std::string_view prefix) {
  // Rejects a code that has no digits after the prefix, has more than two, or does not start with
  // the prefix: "F", "F123" and "Escape" all give -1.
  if (code.size() <= prefix.size() || code.size() > prefix.size() + 2 ||
      code.substr(0, prefix.size()) != prefix) {
    return -1;
  }
  int n = 0;
  // Accumulates decimal digits: "F10" gives 1, then 1 * 10 + 0 = 10. A non-digit, as in "F1X",
  // gives -1.
  for (char c : code.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

raster::KeyPress DomKeyPress(std::string_view code, unsigned flags) {
  raster::KeyPress press;
  press.shift = (flags & dom::kShift) != 0;
  press.ctrl = (flags & dom::kCtrl) != 0;
  press.alt = (flags & dom::kAlt) != 0;
  // Left Alt counts only while Alt itself is held, so a kLeftAlt bit without kAlt leaves left_alt
  // false.
  press.left_alt = press.alt && (flags & dom::kLeftAlt) != 0;
  press.num_lock = (flags & dom::kNumLock) != 0;
  press.repeat = (flags & dom::kRepeat) != 0;
  // Letters give index 0 for KeyA through 25 for KeyZ. In the next branch, digits give their own
  // value, so Digit0 is index 0.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    press.key = HostKey::kLetter;
    press.index = code[3] - 'A';
  } else if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    press.key = HostKey::kDigit;
    press.index = code[5] - '0';
  } else if (const int f = NumberAfter(code, "F"); f >= 1 && f <= 12) {
    press.key = HostKey::kFunction;
    press.index = f;
  } else {
    for (const Named& named : kNamed) {
      if (named.code == code) {
        press.key = named.key;
        press.keypad = named.keypad;
        break;
      }
    }
  }
  return press;
}

}  // namespace pc::web
