// The page's key events through the shared key rules, as a table: a DOM code
// with its modifiers and typed text, and the BIOS keys that must come of it.
#include "platform/frontend/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::web {
namespace {

using raster::PcKey;
// Char and Ext build the expected keys; Ext holds only a scan code, which the front-end tests see
// read as a 0 followed by that scan.
constexpr PcKey Char(std::uint8_t c) { return {PcKey::Kind::kChar, c}; }
constexpr PcKey Ext(std::uint8_t scan) { return {PcKey::Kind::kExtended, scan}; }
constexpr PcKey kBreak{PcKey::Kind::kCtrlBreak, 0};

// One table row: the DOM code, the modifier flags, the typed text and the exact keys expected, in
// order.
struct Case {
  const char* name;
  const char* code;
  unsigned flags;
  const char* text;  // what the event's `key` types ("" for none)
  std::vector<PcKey> keys;
};

// A fresh KeyRules is used per case, so no state carries over. The press is handled first, then
// the typed text, so a case whose press already gave a key, such as Alt-1 giving Ext(104) or
// Ctrl-C giving kBreak, expects the text to add nothing.
std::vector<PcKey> Keys(const Case& c) {
  raster::KeyRules rules;
  std::vector<PcKey> keys = rules.Press(DomKeyPress(c.code, c.flags));
  for (const PcKey& k : rules.Text(c.text)) keys.push_back(k);
  return keys;
}

// One modifier shifts a key's scan: F3 is 61 plain but 106 with left Alt, and keypad 8 is the
// arrow-up scan 72 without Num Lock.
TEST(DomKeysTest, EventsGiveTheBiosKeys) {
  const std::vector<Case> cases = {
      {"plain F3", "F3", 0, "", {Ext(61)}},
      {"F10", "F10", 0, "", {Ext(68)}},
      {"Alt-F3", "F3", dom::kAlt | dom::kLeftAlt, "", {Ext(106)}},
      {"Ctrl-F1", "F1", dom::kCtrl, "", {Ext(94)}},
      {"Shift-F2", "F2", dom::kShift, "", {Ext(85)}},
      {"a letter types its text", "KeyQ", 0, "q", {Char('q')}},
      {"a layout's own letter", "KeyA", dom::kShift, "Q", {Char('Q')}},
      {"non-ASCII in code page 437", "Semicolon", 0, "é", {Char(0x82)}},
      {"a character the code page lacks", "KeyZ", 0, "ž", {}},
      {"Escape", "Escape", 0, "", {Char(27)}},
      {"Enter", "Enter", 0, "", {Char(13)}},
      {"the arrow up", "ArrowUp", 0, "", {Ext(72)}},
      {"keypad 8 without Num Lock is up", "Numpad8", 0, "", {Ext(72)}},
      {"keypad 8 with Num Lock types 8", "Numpad8", dom::kNumLock, "8", {Char('8')}},
      {"Alt-1 stands for Alt-F1", "Digit1", dom::kAlt | dom::kLeftAlt, "1", {Ext(104)}},
      {"Alt-0 stands for Alt-F10", "Digit0", dom::kAlt | dom::kLeftAlt, "0", {Ext(113)}},
      {"Ctrl-Pause is Ctrl-Break", "Pause", dom::kCtrl, "", {kBreak}},
      {"Ctrl-C is Ctrl-Break, typing nothing", "KeyC", dom::kCtrl, "c", {kBreak}},
      {"a modifier alone gives nothing", "ShiftLeft", dom::kShift, "", {}},
      {"a code with no PC meaning types its text", "IntlBackslash", 0, "<", {Char('<')}},
  };
  // Each failing row is named in the message, and the loop goes on through the rest.
  for (const Case& c : cases) {
    EXPECT_EQ(Keys(c), c.keys) << c.name;
  }
}

TEST(DomKeysTest, CodesNameTheirKeys) {
  // DomKeyPress takes the DOM code apart: letters are indexed from 0 (KeyZ is 25), while digits
  // and F keys keep their number. F13, "Key" and the lower-case "Keya" fall back to kOther.
  EXPECT_EQ(DomKeyPress("KeyA", 0).key, raster::HostKey::kLetter);
  EXPECT_EQ(DomKeyPress("KeyZ", 0).index, 25);
  EXPECT_EQ(DomKeyPress("Digit7", 0).index, 7);
  EXPECT_EQ(DomKeyPress("F12", 0).index, 12);
  EXPECT_EQ(DomKeyPress("F13", 0).key, raster::HostKey::kOther);
  EXPECT_EQ(DomKeyPress("Key", 0).key, raster::HostKey::kOther);
  EXPECT_EQ(DomKeyPress("Keya", 0).key, raster::HostKey::kOther);
  EXPECT_TRUE(DomKeyPress("NumpadDecimal", 0).keypad);
  EXPECT_FALSE(DomKeyPress("Delete", 0).keypad);
  // Alt counts as the left one only when the page saw the left Alt go down.
  EXPECT_FALSE(DomKeyPress("KeyX", dom::kAlt).left_alt);
  EXPECT_TRUE(DomKeyPress("KeyX", dom::kAlt | dom::kLeftAlt).left_alt);
}

}  // namespace
}  // namespace pc::web
