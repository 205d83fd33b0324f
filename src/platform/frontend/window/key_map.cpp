// SDL's key symbols named in the key rules' terms.
#include "platform/frontend/window/key_map.h"

#include <array>
#include <cstring>

namespace pc::window {
namespace {

using raster::HostKey;

// Maps SDL key-down and text-input events onto the shared key rules. PressOf classifies a key
// symbol by range checks for letters, digits and F1 to F12, treats Num Lock and Scroll Lock as
// modifiers, and otherwise searches kNamed. It then copies SDL's modifier state and the caller's
// repeat flag into the press. KeyMapper::Map sends key-down presses to its KeyRules member's Press
// and typed text to its Text, so both paths share one KeyRules object. Every other event type
// yields no keys.
struct Named {
  SDL_Keycode sdl;
  HostKey key;
  bool keypad;
};
// Each keypad entry shares a host key with the navigation key beside it and differs only in keypad
// being true. A symbol not listed here keeps the key of a default KeyPress.
constexpr std::array<Named, 36> kNamed = {{
    {SDLK_RETURN, HostKey::kEnter, false},
    {SDLK_KP_ENTER, HostKey::kEnter, true},
    {SDLK_ESCAPE, HostKey::kEscape, false},
    {SDLK_TAB, HostKey::kTab, false},
    {SDLK_BACKSPACE, HostKey::kBackspace, false},
    {SDLK_PAUSE, HostKey::kPause, false},
    {SDLK_HOME, HostKey::kHome, false},
    {SDLK_KP_7, HostKey::kHome, true},
    {SDLK_UP, HostKey::kUp, false},
    {SDLK_KP_8, HostKey::kUp, true},
    {SDLK_PAGEUP, HostKey::kPageUp, false},
    {SDLK_KP_9, HostKey::kPageUp, true},
    {SDLK_LEFT, HostKey::kLeft, false},
    {SDLK_KP_4, HostKey::kLeft, true},
    {SDLK_RIGHT, HostKey::kRight, false},
    {SDLK_KP_6, HostKey::kRight, true},
    {SDLK_END, HostKey::kEnd, false},
    {SDLK_KP_1, HostKey::kEnd, true},
    {SDLK_DOWN, HostKey::kDown, false},
    {SDLK_KP_2, HostKey::kDown, true},
    {SDLK_PAGEDOWN, HostKey::kPageDown, false},
    {SDLK_KP_3, HostKey::kPageDown, true},
    {SDLK_INSERT, HostKey::kInsert, false},
    {SDLK_KP_0, HostKey::kInsert, true},
    {SDLK_DELETE, HostKey::kDelete, false},
    {SDLK_KP_PERIOD, HostKey::kDelete, true},
    {SDLK_LSHIFT, HostKey::kModifier, false},
    {SDLK_RSHIFT, HostKey::kModifier, false},
    {SDLK_LCTRL, HostKey::kModifier, false},
    {SDLK_RCTRL, HostKey::kModifier, false},
    {SDLK_LALT, HostKey::kModifier, false},
    {SDLK_RALT, HostKey::kModifier, false},
    {SDLK_LGUI, HostKey::kModifier, false},
    {SDLK_RGUI, HostKey::kModifier, false},
    {SDLK_MODE, HostKey::kModifier, false},
    {SDLK_CAPSLOCK, HostKey::kModifier, false},
}};

}  // namespace

raster::KeyPress PressOf(const SDL_Keysym& keysym, bool repeat) {
  raster::KeyPress press;
  const SDL_Keycode key = keysym.sym;
  if (key >= SDLK_a && key <= SDLK_z) {
    press.key = HostKey::kLetter;
    // SDL's a to z keycodes are consecutive, so SDLK_c gives index 2. Digits below work the same
    // way, with SDLK_0 giving 0.
    press.index = static_cast<int>(key - SDLK_a);
  } else if (key >= SDLK_0 && key <= SDLK_9) {
    press.key = HostKey::kDigit;
    press.index = static_cast<int>(key - SDLK_0);
  } else if (key >= SDLK_F1 && key <= SDLK_F12) {
    press.key = HostKey::kFunction;
    // The plus one makes the index the F-key's number: SDLK_F1 gives 1 and SDLK_F12 gives 12.
    press.index = static_cast<int>(key - SDLK_F1) + 1;
  } else if (key == SDLK_NUMLOCKCLEAR || key == SDLK_SCROLLLOCK) {
    press.key = HostKey::kModifier;
  } else {
    for (const Named& named : kNamed) {
      if (named.sdl != key) continue;
      press.key = named.key;
      press.keypad = named.keypad;
      break;
    }
  }
  press.shift = (keysym.mod & KMOD_SHIFT) != 0;
  press.ctrl = (keysym.mod & KMOD_CTRL) != 0;
  press.alt = (keysym.mod & KMOD_ALT) != 0;
  // Set from the left Alt bit alone. KMOD_ALT covers both Alt keys, so whenever left_alt is set,
  // alt is set too.
  press.left_alt = (keysym.mod & KMOD_LALT) != 0;
  press.num_lock = (keysym.mod & KMOD_NUM) != 0;
  press.repeat = repeat;
  return press;
}

std::vector<raster::PcKey> KeyMapper::Map(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN)
    return rules_.Press(PressOf(event.key.keysym, event.key.repeat != 0));
  if (event.type == SDL_TEXTINPUT)
    return rules_.Text(std::string_view(event.text.text, std::strlen(event.text.text)));
  return {};
}

}  // namespace pc::window
