// SDL keyboard events to the keys a PC BIOS delivers, and the window's own
// keys (full screen).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pc/pc.h"

namespace pc::window {

// One key for the PC, or a key the window keeps for itself.
struct WindowKey {
  enum class Kind { kChar, kExtended, kCtrlBreak, kToggleFullScreen };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const WindowKey&) const = default;
};

// Code page 437 character of a code point, if the code page has it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// Turns key-down and text-input events into keys. Printable characters come
// from text input (so every keyboard layout types what its caps show);
// key-down gives the keys that type no text and the Ctrl and Alt
// combinations. Keeps the little state the alternative keys need:
//   Alt-1 .. Alt-9, Alt-0             -> Alt-F1 .. Alt-F10
//   Alt-f, then 1 .. 9, 0             -> F1 .. F10
//   Alt-t, then 1 .. 9, 0             -> Ctrl-F1 .. Ctrl-F10
// (for desktops that keep the F-keys; Alt here is the left Alt key, since
// the right one is AltGr on many layouts and types characters).
class KeyMapper {
 public:
  // The keys `event` stands for; none for other events.
  std::vector<WindowKey> Map(const SDL_Event& event);

 private:
  enum class Prefix { kNone, kFunction, kCtrlFunction };
  std::vector<WindowKey> KeyDown(const SDL_Keysym& key, bool repeat);
  std::vector<WindowKey> Text(const char* utf8);

  Prefix prefix_ = Prefix::kNone;
  // The last key-down was taken whole (Alt-1, Ctrl-C...): the text input
  // event SDL may send after it must not type as well.
  bool drop_text_ = false;
};

// Pushes a PC key into the BIOS buffer (Ctrl-Break raises the break flag);
// window keys are not for the PC and are ignored.
void Deliver(const WindowKey& key, Keyboard& keyboard);

}  // namespace pc::window
