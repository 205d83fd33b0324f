// Turns key presses into commands, with the prompts some commands need.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// Two bytes of one key press: Key (0 made 27) and Second (the scan code of an
// extended key, else 32).
struct KeyPair {
  std::uint8_t key = 32;
  std::uint8_t second = 32;
};

// Reads one key pair; a waiting character becomes Second only when Key was 0.
KeyPair ReadKeyPair(Viewer& viewer);

// Fills AcceptedKeys and AcceptedSecondCodes.
void InitAcceptedKeys(Viewer& viewer);

// Waits for a command key and returns its CommandWord, CommandSlot and FileSpec.
void ReadCommand(Viewer& viewer, std::string& command_word, int& command_slot,
                 std::string& file_spec);

}  // namespace zorivan
