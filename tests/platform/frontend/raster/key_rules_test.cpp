// The key rules' typed text and the BIOS buffer they fill.
#include "platform/frontend/raster/key_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::raster {
namespace {

using Kind = PcKey::Kind;

PcKey Char(std::uint8_t c) { return {Kind::kChar, c}; }
// Char and Ext make a key of each kind with its code; kBreak and kFull carry code 0.
PcKey Ext(std::uint8_t scan) { return {Kind::kExtended, scan}; }
const PcKey kBreak{Kind::kCtrlBreak, 0};
const PcKey kFull{Kind::kToggleFullScreen, 0};

// Prints each key as kind:code, so two lists compare as strings and print readably when they
// differ.
std::string Show(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& key : keys)
    text += std::to_string(static_cast<int>(key.kind)) + ":" + std::to_string(key.code) + " ";
  return text;
}

TEST(KeyRulesTest, Text_EachCharacterInCodePage437) {
  struct Case {
    const char* what;
    const char* utf8;
    std::vector<PcKey> expected;
  };
  // Each code-page character gives one kChar key; a character outside the code page, broken UTF-8
  // or a control character gives no key at all.
  const Case cases[] = {
      {"text q", "q", {Char('q')}},
      {"text space", " ", {Char(' ')}},
      {"text question mark", "?", {Char('?')}},
      {"text e acute", "\xC3\xA9", {Char(130)}},
      {"text pound sign", "\xC2\xA3", {Char(156)}},
      {"text box line", "\xE2\x94\x82", {Char(179)}},
      {"text two characters", "ab", {Char('a'), Char('b')}},
      {"text outside the code page", "\xE2\x82\xAC", {}},
      {"text emoji", "\xF0\x9F\x98\x80", {}},
      {"text broken UTF-8", "\xC3", {}},
      {"text control character", "\x1B", {}},
  };
  for (const Case& c : cases) {
    // A fresh KeyRules per case keeps one case's state from leaking into the next.
    KeyRules rules;
    EXPECT_EQ(Show(rules.Text(c.utf8)), Show(c.expected)) << c.what;
  }
}

TEST(KeyRulesTest, Press_NamedWithoutAToolkit) {
  struct Case {
    const char* what;
    std::vector<KeyPress> presses;
    std::vector<PcKey> expected;
  };
  // left_alt marks the left Alt; the case below with alt but not left_alt is treated as AltGr and
  // gives no key.
  const KeyPress alt_f{.key = HostKey::kLetter, .index = 'f' - 'a', .alt = true, .left_alt = true};
  // Num Lock silences keypad Home but not the other Home; a held, repeating Alt-Enter gives no
  // key; and Alt-f followed by 3 ends as F3's scan code 61, so the rules keep state across
  // presses.
  const Case cases[] = {
      {"F3", {{.key = HostKey::kFunction, .index = 3}}, {Ext(61)}},
      {"F13 is no PC key", {{.key = HostKey::kFunction, .index = 13}}, {}},
      {"keypad Home, Num Lock off", {{.key = HostKey::kHome, .keypad = true}}, {Ext(71)}},
      {"keypad Home, Num Lock on", {{.key = HostKey::kHome, .keypad = true, .num_lock = true}}, {}},
      {"Home, Num Lock on", {{.key = HostKey::kHome, .num_lock = true}}, {Ext(71)}},
      {"keypad Enter, Num Lock on",
       {{.key = HostKey::kEnter, .keypad = true, .num_lock = true}},
       {Char(13)}},
      {"Ctrl-C", {{.key = HostKey::kLetter, .index = 'c' - 'a', .ctrl = true}}, {kBreak}},
      {"right Alt with a letter is AltGr",
       {{.key = HostKey::kLetter, .index = 0, .alt = true}},
       {}},
      {"Alt-f, Alt released, 3",
       {alt_f, {.key = HostKey::kModifier}, {.key = HostKey::kDigit, .index = 3}},
       {Ext(61)}},
      {"held Alt-Enter toggles once", {{.key = HostKey::kEnter, .alt = true, .repeat = true}}, {}},
  };
  for (const Case& c : cases) {
    KeyRules rules;
    std::vector<PcKey> got;
    for (const KeyPress& press : c.presses) {
      for (const PcKey& key : rules.Press(press)) got.push_back(key);
    }
    EXPECT_EQ(Show(got), Show(c.expected)) << c.what;
  }
}

// A character puts one byte in the buffer and an extended key puts 0 and then its scan code; the
// full-screen toggle adds nothing, so the three deliveries leave exactly 3 bytes.
TEST(KeyRulesTest, Deliver_FillsTheBiosBuffer) {
  Keyboard keyboard;
  Deliver(Char('q'), keyboard);
  Deliver(Ext(61), keyboard);
  Deliver(kFull, keyboard);
  EXPECT_EQ(keyboard.Size(), 3u);
  EXPECT_EQ(keyboard.Take(), 'q');
  EXPECT_EQ(keyboard.Take(), 0);
  EXPECT_EQ(keyboard.Take(), 61);
  EXPECT_FALSE(keyboard.CtrlBreakPending());
  Deliver(kBreak, keyboard);
  EXPECT_TRUE(keyboard.CtrlBreakPending());
  // Ctrl-Break only sets the pending flag: the buffer stays empty, unlike Machine::KeyAvailable,
  // which reports a pending break as a key.
  EXPECT_FALSE(keyboard.Available());
}

}  // namespace
}  // namespace pc::raster
