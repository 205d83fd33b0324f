// The key table: desktop keys to BIOS characters and scan codes.
#include "platform/frontend/raster/key_rules.h"

#include <array>

namespace pc::raster {
namespace {

using Kind = PcKey::Kind;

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
// Letters by index, for the Ctrl and Alt rules.
constexpr int kLetterC = 'c' - 'a', kLetterF = 'f' - 'a', kLetterT = 't' - 'a';

PcKey Char(std::uint8_t c) { return PcKey{Kind::kChar, c}; }
PcKey Extended(std::uint8_t scan) { return PcKey{Kind::kExtended, scan}; }
constexpr PcKey kCtrlBreak{Kind::kCtrlBreak, 0};
constexpr PcKey kToggleFullScreen{Kind::kToggleFullScreen, 0};

// A cursor-block key: its plain scan code and its Ctrl and Alt codes on the
// enhanced keyboard.
struct NavKey {
  HostKey key;
  std::uint8_t plain, ctrl, alt;
};
constexpr std::array<NavKey, 10> kNavKeys = {{
    {HostKey::kHome, Scan(ScanCode::kHome), 119, 151},
    {HostKey::kUp, Scan(ScanCode::kUp), 141, 152},
    {HostKey::kPageUp, Scan(ScanCode::kPgUp), 132, 153},
    {HostKey::kLeft, Scan(ScanCode::kLeft), 115, 155},
    {HostKey::kRight, Scan(ScanCode::kRight), 116, 157},
    {HostKey::kEnd, Scan(ScanCode::kEnd), 117, 159},
    {HostKey::kDown, Scan(ScanCode::kDown), 145, 160},
    {HostKey::kPageDown, Scan(ScanCode::kPgDn), 118, 161},
    {HostKey::kInsert, Scan(ScanCode::kInsert), 146, 162},
    {HostKey::kDelete, Scan(ScanCode::kDelete), 147, 163},
}};

// F1-F10 with modifiers, as the BIOS ranks them: Alt before Ctrl before Shift.
PcKey FunctionKey(int index, bool shift, bool ctrl, bool alt) {
  const auto n = static_cast<std::uint8_t>(index);
  if (alt) return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kAltF1) + n));
  if (ctrl) return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kCtrlF1) + n));
  if (shift) return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kShiftF1) + n));
  return Extended(static_cast<std::uint8_t>(Scan(ScanCode::kF1) + n));
}

// 0 for '1', ... 8 for '9', 9 for '0'; -1 for anything else.
int DigitIndex(const KeyPress& press) {
  if (press.key != HostKey::kDigit || press.index < 0 || press.index > 9) return -1;
  return press.index == 0 ? 9 : press.index - 1;
}

bool IsLetter(const KeyPress& press) {
  return press.key == HostKey::kLetter && press.index >= 0 && press.index < 26;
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

std::vector<PcKey> KeyRules::Press(const KeyPress& press) {
  if (press.key == HostKey::kModifier) return {};  // Alt or Shift alone keeps a prefix going
  drop_text_ = false;
  const bool shift = press.shift, ctrl = press.ctrl, any_alt = press.alt;

  const Prefix prefix = prefix_;
  prefix_ = Prefix::kNone;
  if (const int digit = DigitIndex(press);
      digit >= 0 && prefix != Prefix::kNone && !ctrl && !any_alt) {
    drop_text_ = true;
    return {FunctionKey(digit, false, prefix == Prefix::kCtrlFunction, false)};
  }

  if (press.key == HostKey::kFunction && press.index >= 1 && press.index <= 10)
    return {FunctionKey(press.index - 1, shift, ctrl, any_alt)};
  if ((press.key == HostKey::kFunction && press.index == 11) ||
      (press.key == HostKey::kEnter && any_alt)) {
    if (press.repeat) return {};
    return {kToggleFullScreen};
  }
  if (press.key == HostKey::kFunction && press.index == 12)
    return {Extended(any_alt ? kAltF12 : ctrl ? kCtrlF12 : shift ? kShiftF12 : kF12)};

  // Ctrl-Break: Ctrl with Pause (which the keyboard sends as Break), or Ctrl-C.
  if (ctrl && !any_alt &&
      (press.key == HostKey::kPause || (IsLetter(press) && press.index == kLetterC))) {
    drop_text_ = true;
    return {kCtrlBreak};
  }

  switch (press.key) {
    case HostKey::kEnter:
      return {Char(13)};
    case HostKey::kEscape:
      return {Char(27)};
    case HostKey::kTab:
      return {shift ? Extended(kShiftTab) : Char(9)};
    case HostKey::kBackspace:
      return {Char(8)};
    default:
      break;
  }
  // The number pad's cursor keys type digits while Num Lock is on.
  if (!(press.keypad && press.num_lock)) {
    for (const NavKey& nav : kNavKeys) {
      if (press.key != nav.key) continue;
      if (any_alt) return {Extended(nav.alt)};
      if (ctrl) return {Extended(nav.ctrl)};
      return {Extended(nav.plain)};
    }
  }

  // Ctrl and (left) Alt with a letter or a digit: these type no text.
  if (ctrl && !any_alt && IsLetter(press)) {
    drop_text_ = true;
    return {Char(static_cast<std::uint8_t>(press.index + 1))};
  }
  if (press.left_alt && !ctrl) {
    if (IsLetter(press) && (press.index == kLetterF || press.index == kLetterT)) {
      prefix_ = press.index == kLetterF ? Prefix::kFunction : Prefix::kCtrlFunction;
      drop_text_ = true;
      return {};
    }
    if (IsLetter(press)) {
      drop_text_ = true;
      return {Extended(kLetterScan[static_cast<std::size_t>(press.index)])};
    }
    // Alt-1 .. Alt-0 stand in for Alt-F1 .. Alt-F10, which desktops keep.
    if (const int digit = DigitIndex(press); digit >= 0) {
      drop_text_ = true;
      return {FunctionKey(digit, false, false, true)};
    }
  }
  return {};
}

std::vector<PcKey> KeyRules::Text(std::string_view utf8) {
  if (drop_text_) {
    drop_text_ = false;
    return {};
  }
  std::vector<PcKey> keys;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t length = utf8.size();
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

void Deliver(const PcKey& key, Keyboard& keyboard) {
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

}  // namespace pc::raster
