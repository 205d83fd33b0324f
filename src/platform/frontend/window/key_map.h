// SDL keyboard events to the keys a PC BIOS delivers, through the shared
// key rules (raster/key_rules.h).
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/frontend/raster/key_rules.h"

namespace pc::window {

// What an SDL key-down event names, in the key rules' terms.
raster::KeyPress PressOf(const SDL_Keysym& keysym, bool repeat);

// Turns key-down and text-input events into keys (see raster::KeyRules).
class KeyMapper {
 public:
  // The keys `event` stands for; none for other events.
  std::vector<raster::PcKey> Map(const SDL_Event& event);

 private:
  raster::KeyRules rules_;
};

}  // namespace pc::window
