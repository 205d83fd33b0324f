// The key table: SDL key symbols to BIOS characters and scan codes.
#include "platform/frontend/window/key_map.h"

#include <array>
#include <cstring>

namespace pc::window {
namespace {

using Kind = WindowKey::Kind;

constexpr std::uint8_t Scan(ScanCode code) { return static_cast<std::uint8_t>(code); }

// BIOS scan codes of the letters, which Alt-letter delivers after a 0.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
};
// Shift-Tab (back tab) is an extended key.
constexpr std::uint8_t kShiftTab = 15;
// The enhanced keyboard's F12: plain, Shift, Ctrl, Alt.
constexpr std::uint8_t kF12 = 134, kShiftF12 = 136, kCtrlF12 = 138, kAltF12 = 140;

WindowKey Char(std::uint8_t c) { return WindowKey{Kind::kChar, c}; }
WindowKey Extended(std::uint8_t scan) { return WindowKey{Kind::kExtended, scan}; }
constexpr WindowKey kCtrlBreak{Kind::kCtrlBreak, 0};
constexpr WindowKey kToggleFullScreen{Kind::kToggleFullScreen, 0};

// A cursor-block key: its plain scan code and its Ctrl and Alt codes on the
// enhanced keyboard; `keypad` is the number-pad key that stands for it
// while Num Lock is off.
struct NavKey {
  SDL_Keycode key;
  SDL_Keycode keypad;
  std::uint8_t plain, ctrl, alt;
};
constexpr std::array<NavKey, 10> kNavKeys = {{
    {SDLK_HOME, SDLK_KP_7, Scan(ScanCode::kHome), 119, 151},
    {SDLK_UP, SDLK_KP_8, Scan(ScanCode::kUp), 141, 152},
    {SDLK_PAGEUP, SDLK_KP_9, Scan(ScanCode::kPgUp), 132, 153},
    {SDLK_LEFT, SDLK_KP_4, Scan(ScanCode::kLeft), 115, 155},
    {SDLK_RIGHT, SDLK_KP_6, Scan(ScanCode::kRight), 116, 157},
    {SDLK_END, SDLK_KP_1, Scan(ScanCode::kEnd), 117, 159},
    {SDLK_DOWN, SDLK_KP_2, Scan(ScanCode::kDown), 145, 160},
    {SDLK_PAGEDOWN, SDLK_KP_3, Scan(ScanCode::kPgDn), 118, 161},
    {SDLK_INSERT, SDLK_KP_0, Scan(ScanCode::kInsert), 146, 162},
    {SDLK_DELETE, SDLK_KP_PERIOD, Scan(ScanCode::kDelete), 147, 163},
}};

bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

// F1-F10 with modifiers, as the BIOS ranks them: Alt before Ctrl before Shift.
WindowKey FunctionKey(int index, bool shift, bool ctrl, bool alt) {
  const auto n = static_cast<std::uint8_t>(index);
  if (alt) return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kAltF1) + n));
  if (ctrl) return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kCtrlF1) + n));
  if (shift) return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kShiftF1) + n));
  return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kF1) + n));
}

// 0 for '1', ... 8 for '9', 9 for '0'; -1 for anything else.
int DigitIndex(SDL_Keycode key) {
  if (key >= SDLK_1 && key <= SDLK_9) return static_cast<int>(key - SDLK_1);
  if (key == SDLK_0) return 9;
  return -1;
}

}  // namespace

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point < 128) return static_cast<std::uint8_t>(code_point);
  for (int c = 128; c < 256; ++c) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(c)) == code_point)
      return static_cast<std::uint8_t>(c);
  }
  return std::nullopt;
}

std::vector<WindowKey> KeyMapper::Map(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN) return KeyDown(event.key.keysym, event.key.repeat != 0);
  if (event.type == SDL_TEXTINPUT) return Text(event.text.text);
  return {};
}

std::vector<WindowKey> KeyMapper::KeyDown(const SDL_Keysym& keysym, bool repeat) {
  const SDL_Keycode key = keysym.sym;
  if (IsModifierKey(key)) return {};  // pressing Alt or Shift alone keeps a prefix going
  drop_text_ = false;
  const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
  const bool any_alt = (keysym.mod & KMOD_ALT) != 0;
  const bool left_alt = (keysym.mod & KMOD_LALT) != 0;
  const bool num_lock = (keysym.mod & KMOD_NUM) != 0;

  const Prefix prefix = prefix_;
  prefix_ = Prefix::kNone;
  if (const int digit = DigitIndex(key);
      digit >= 0 && prefix != Prefix::kNone && !ctrl && !any_alt) {
    drop_text_ = true;
    return {FunctionKey(digit, false, prefix == Prefix::kCtrlFunction, false)};
  }

  if (key >= SDLK_F1 && key <= SDLK_F10)
    return {FunctionKey(static_cast<int>(key - SDLK_F1), shift, ctrl, any_alt)};
  if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && any_alt)) {
    if (repeat) return {};
    return {kToggleFullScreen};
  }
  if (key == SDLK_F12)
    return {Extended(any_alt ? kAltF12 : ctrl ? kCtrlF12 : shift ? kShiftF12 : kF12)};

  // Ctrl-Break: Ctrl with Pause (which the keyboard sends as Break), or Ctrl-C.
  if (ctrl && !any_alt && (key == SDLK_PAUSE || key == SDLK_c)) {
    drop_text_ = true;
    return {kCtrlBreak};
  }

  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return {Char(13)};
    case SDLK_ESCAPE:
      return {Char(27)};
    case SDLK_TAB:
      return {shift ? Extended(kShiftTab) : Char(9)};
    case SDLK_BACKSPACE:
      return {Char(8)};
    default:
      break;
  }
  for (const NavKey& nav : kNavKeys) {
    if (key != nav.key && !(key == nav.keypad && !num_lock)) continue;
    if (any_alt) return {Extended(nav.alt)};
    if (ctrl) return {Extended(nav.ctrl)};
    return {Extended(nav.plain)};
  }

  // Ctrl and (left) Alt with a letter or a digit: these type no text.
  if (ctrl && !any_alt && key >= SDLK_a && key <= SDLK_z) {
    drop_text_ = true;
    return {Char(static_cast<std::uint8_t>(key - SDLK_a + 1))};
  }
  if (left_alt && !ctrl) {
    if (key == SDLK_f || key == SDLK_t) {
      prefix_ = key == SDLK_f ? Prefix::kFunction : Prefix::kCtrlFunction;
      drop_text_ = true;
      return {};
    }
    if (key >= SDLK_a && key <= SDLK_z) {
      drop_text_ = true;
      return {Extended(kLetterScan[static_cast<std::size_t>(key - SDLK_a)])};
    }
    // Alt-1 .. Alt-0 stand in for Alt-F1 .. Alt-F10, which desktops keep.
    if (const int digit = DigitIndex(key); digit >= 0) {
      drop_text_ = true;
      return {FunctionKey(digit, false, false, true)};
    }
  }
  return {};
}

std::vector<WindowKey> KeyMapper::Text(const char* utf8) {
  if (drop_text_) {
    drop_text_ = false;
    return {};
  }
  std::vector<WindowKey> keys;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
  const std::size_t length = std::strlen(utf8);
  for (std::size_t i = 0; i < length;) {
    const unsigned char lead = bytes[i++];
    int extra = 0;
    char32_t code_point = lead;
    if (lead >= 0xF0 && lead < 0xF8)
      extra = 3, code_point = lead & 0x07;
    else if (lead >= 0xE0)
      extra = 2, code_point = lead & 0x0F;
    else if (lead >= 0xC0)
      extra = 1, code_point = lead & 0x1F;
    else if (lead >= 0x80)
      continue;  // a stray continuation byte
    bool valid = extra == 0 || lead < 0xF8;
    for (int k = 0; k < extra && valid; ++k) {
      if (i >= length || (bytes[i] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code_point = code_point << 6 | (bytes[i++] & 0x3F);
    }
    if (!valid || code_point < 0x20 || code_point == 0x7F) continue;
    if (auto c = UnicodeToCp437(code_point)) keys.push_back(Char(*c));
  }
  return keys;
}

void Deliver(const WindowKey& key, Keyboard& keyboard) {
  switch (key.kind) {
    case Kind::kChar:
      keyboard.PushChar(key.code);
      break;
    case Kind::kExtended:
      keyboard.PushExtended(key.code);
      break;
    case Kind::kCtrlBreak:
      keyboard.PressCtrlBreak();
      break;
    case Kind::kToggleFullScreen:
      break;
  }
}

}  // namespace pc::window
