// The page's key events in the terms of the shared key rules: a DOM
// KeyboardEvent's `code` (the key's place on the keyboard, whatever the
// layout) and its modifiers become a raster::KeyPress; the text a key types
// comes from the event's `key` and goes through KeyRules::Text.
#pragma once

#include <string_view>

#include "platform/frontend/raster/key_rules.h"

namespace pc::web {

// Modifier bits of a key event, as page.js packs them.
namespace dom {
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kCtrl = 2;
inline constexpr unsigned kAlt = 4;
inline constexpr unsigned kLeftAlt = 8;  // the Alt held is the left one
inline constexpr unsigned kNumLock = 16;
inline constexpr unsigned kRepeat = 32;
}  // namespace dom

// The key press `code` ("KeyA", "Digit1", "F3", "ArrowUp", "Numpad7"...)
// names, with the modifiers of `flags`; HostKey::kOther for a code with no
// PC meaning.
raster::KeyPress DomKeyPress(std::string_view code, unsigned flags);

}  // namespace pc::web
