// SDL events, as the desktop sends them, to PC keys through the key rules.
#include "platform/frontend/window/key_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pc::window {
namespace {

using raster::PcKey;
using Kind = PcKey::Kind;

// Builds a key-down event with only the keycode, modifiers and repeat flag set, the rest zeroed by
// `{}`. The repeat flag marks an auto-repeat of a held key, which the mapper treats per key: a
// held F11 gives nothing, while a held Up gives Up again.
SDL_Event KeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  event.key.repeat = repeat ? 1 : 0;
  return event;
}

// Builds a text-input event as SDL sends after a typed key. strncpy copies at most one byte less
// than the buffer, so the zeroed last byte always stays as the terminator.
SDL_Event Text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// Expected keys: kChar carries an ASCII code (Enter is Char(13)), and kExtended carries a PC scan
// code (Up is Ext(72), F1 is Ext(59)). The break and full-screen keys carry code 0.
PcKey Char(std::uint8_t c) { return {Kind::kChar, c}; }
PcKey Ext(std::uint8_t scan) { return {Kind::kExtended, scan}; }
const PcKey kBreak{Kind::kCtrlBreak, 0};
const PcKey kFull{Kind::kToggleFullScreen, 0};

// Turns the keys into "kind:code " text, with the kind as its integer, so a failure prints both
// lists readably and the comparison checks count, order, kind and code.
std::string Show(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& key : keys)
    text += std::to_string(static_cast<int>(key.kind)) + ":" + std::to_string(key.code) + " ";
  return text;
}

// `what` labels a failure. An empty `expected` means the event must give no key, because it is
// left to the text event that follows or is ignored.
struct Case {
  const char* what;
  SDL_Event event;
  std::vector<PcKey> expected;
};

// Besides the plain keys, these cases pin how modifiers rank. Ctrl-Alt-F2 gives Alt-F2's 105, not
// Ctrl-F2's. AltGr (right Alt) on a digit gives nothing, so its text can type. Alt with a digit
// doubles as Alt with the matching F key.
TEST(KeyMapTest, SingleEvents_ToPcKeys) {
  const Case cases[] = {
      {"Enter", KeyDown(SDLK_RETURN), {Char(13)}},
      {"keypad Enter", KeyDown(SDLK_KP_ENTER), {Char(13)}},
      {"Esc", KeyDown(SDLK_ESCAPE), {Char(27)}},
      {"Tab", KeyDown(SDLK_TAB), {Char(9)}},
      {"Shift-Tab", KeyDown(SDLK_TAB, KMOD_LSHIFT), {Ext(15)}},
      {"Backspace", KeyDown(SDLK_BACKSPACE), {Char(8)}},
      {"Up", KeyDown(SDLK_UP), {Ext(72)}},
      {"Down", KeyDown(SDLK_DOWN), {Ext(80)}},
      {"Left", KeyDown(SDLK_LEFT), {Ext(75)}},
      {"Right", KeyDown(SDLK_RIGHT), {Ext(77)}},
      {"Home", KeyDown(SDLK_HOME), {Ext(71)}},
      {"End", KeyDown(SDLK_END), {Ext(79)}},
      {"PgUp", KeyDown(SDLK_PAGEUP), {Ext(73)}},
      {"PgDn", KeyDown(SDLK_PAGEDOWN), {Ext(81)}},
      {"Ins", KeyDown(SDLK_INSERT), {Ext(82)}},
      {"Del", KeyDown(SDLK_DELETE), {Ext(83)}},
      {"Ctrl-Home", KeyDown(SDLK_HOME, KMOD_LCTRL), {Ext(119)}},
      {"Ctrl-PgDn", KeyDown(SDLK_PAGEDOWN, KMOD_RCTRL), {Ext(118)}},
      {"Alt-Up", KeyDown(SDLK_UP, KMOD_LALT), {Ext(152)}},
      {"keypad 8, Num Lock off", KeyDown(SDLK_KP_8), {Ext(72)}},
      {"keypad 3, Num Lock off", KeyDown(SDLK_KP_3), {Ext(81)}},
      {"keypad period, Num Lock off", KeyDown(SDLK_KP_PERIOD), {Ext(83)}},
      {"keypad 8, Num Lock on (text types it)", KeyDown(SDLK_KP_8, KMOD_NUM), {}},
      {"F1", KeyDown(SDLK_F1), {Ext(59)}},
      {"F10", KeyDown(SDLK_F10), {Ext(68)}},
      {"Shift-F1", KeyDown(SDLK_F1, KMOD_LSHIFT), {Ext(84)}},
      {"Shift-F10", KeyDown(SDLK_F10, KMOD_RSHIFT), {Ext(93)}},
      {"Ctrl-F3", KeyDown(SDLK_F3, KMOD_LCTRL), {Ext(96)}},
      {"Alt-F1", KeyDown(SDLK_F1, KMOD_LALT), {Ext(104)}},
      {"Alt-F10", KeyDown(SDLK_F10, KMOD_RALT), {Ext(113)}},
      {"Ctrl-Alt-F2 ranks Alt first", KeyDown(SDLK_F2, KMOD_LALT | KMOD_LCTRL), {Ext(105)}},
      {"F12", KeyDown(SDLK_F12), {Ext(134)}},
      {"F11 toggles full screen", KeyDown(SDLK_F11), {kFull}},
      {"Alt-Enter toggles full screen", KeyDown(SDLK_RETURN, KMOD_LALT), {kFull}},
      {"held F11 toggles once", KeyDown(SDLK_F11, KMOD_NONE, true), {}},
      {"Ctrl-C", KeyDown(SDLK_c, KMOD_LCTRL), {kBreak}},
      {"Ctrl-Pause", KeyDown(SDLK_PAUSE, KMOD_RCTRL), {kBreak}},
      {"Pause alone", KeyDown(SDLK_PAUSE), {}},
      {"Ctrl-A", KeyDown(SDLK_a, KMOD_LCTRL), {Char(1)}},
      {"Ctrl-Z", KeyDown(SDLK_z, KMOD_LCTRL), {Char(26)}},
      {"Alt-X", KeyDown(SDLK_x, KMOD_LALT), {Ext(45)}},
      {"Alt-1 is Alt-F1", KeyDown(SDLK_1, KMOD_LALT), {Ext(104)}},
      {"Alt-0 is Alt-F10", KeyDown(SDLK_0, KMOD_LALT), {Ext(113)}},
      {"AltGr-7 types its text instead", KeyDown(SDLK_7, KMOD_RALT), {}},
      {"plain letter types by text", KeyDown(SDLK_q), {}},
      {"Shift alone", KeyDown(SDLK_LSHIFT, KMOD_LSHIFT), {}},
  };
  for (const Case& c : cases) {
    // A fresh mapper for each case keeps any prefix or taken-key state from one case out of the
    // next.
    KeyMapper mapper;
    EXPECT_EQ(Show(mapper.Map(c.event)), Show(c.expected)) << c.what;
  }
}

// Here one mapper sees a whole run of events, so state between events counts. Alt-f or Alt-t arms
// a prefix that turns the next digit into an F key (Alt-f then 3 gives Ext(61), F3) or a Ctrl-F
// key, and the prefix lapses after one key. The text event after a key the mapper took itself
// types nothing.
TEST(KeyMapTest, Sequences_PrefixesAndTextAfterTakenKeys) {
  struct Sequence {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<PcKey> expected;
  };
  const Sequence sequences[] = {
      {"Alt-f then 3 is F3",
       {KeyDown(SDLK_f, KMOD_LALT), Text("f"), KeyDown(SDLK_LALT), KeyDown(SDLK_3), Text("3")},
       {Ext(61)}},
      {"Alt-f then 0 is F10", {KeyDown(SDLK_f, KMOD_LALT), KeyDown(SDLK_0), Text("0")}, {Ext(68)}},
      {"Alt-t then 2 is Ctrl-F2",
       {KeyDown(SDLK_t, KMOD_LALT), KeyDown(SDLK_2), Text("2")},
       {Ext(95)}},
      {"Alt-f then a letter: the prefix lapses",
       {KeyDown(SDLK_f, KMOD_LALT), KeyDown(SDLK_q), Text("q")},
       {Char('q')}},
      {"prefix lapses after one key",
       {KeyDown(SDLK_f, KMOD_LALT), KeyDown(SDLK_q), Text("q"), KeyDown(SDLK_1), Text("1")},
       {Char('q'), Char('1')}},
      {"Alt-1's text does not type", {KeyDown(SDLK_1, KMOD_LALT), Text("1")}, {Ext(104)}},
      {"Ctrl-C then a key types it",
       {KeyDown(SDLK_c, KMOD_LCTRL), KeyDown(SDLK_x), Text("x")},
       {kBreak, Char('x')}},
      {"ordinary typing",
       {KeyDown(SDLK_h), Text("h"), KeyDown(SDLK_i), Text("i")},
       {Char('h'), Char('i')}},
      {"held Up repeats",
       {KeyDown(SDLK_UP), KeyDown(SDLK_UP, KMOD_NONE, true)},
       {Ext(72), Ext(72)}},
  };
  for (const Sequence& s : sequences) {
    // One mapper per sequence: its state carries from event to event within the sequence only.
    KeyMapper mapper;
    std::vector<PcKey> got;
    for (const SDL_Event& event : s.events) {
      // Keys from every event are gathered in arrival order, so the expected list is the whole
      // sequence's output.
      for (const PcKey& key : mapper.Map(event)) got.push_back(key);
    }
    EXPECT_EQ(Show(got), Show(s.expected)) << s.what;
  }
}

}  // namespace
}  // namespace pc::window
