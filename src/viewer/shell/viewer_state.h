// The viewer's program-wide state: one struct, built fresh for each run and
// each test, passed by reference to every operation.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/adapter_kind.h"
#include "platform/machine/machine.h"
#include "viewer/shell/console.h"

namespace zorivan {

inline constexpr int kSlotCount = 10;
inline constexpr std::size_t kLoadBufferBytes = 50001;
inline constexpr int kDiskListCapacity = 600;
inline constexpr std::size_t kMaxString = 255;
inline constexpr std::size_t kMaxFileNameShown = 60;
inline constexpr std::size_t kMaxPictureType = 10;
inline constexpr std::size_t kMaxScreenType = 10;
inline constexpr std::size_t kMaxCommandWord = 80;

struct PictureSlot {
  std::string file_name;     // FileName: last good load, cut to 60 characters
  std::string picture_type;  // PictureType: at most 10 characters
  std::array<bool, kAdapterKindCount> allocated{};  // by AdapterKind
  std::array<std::span<std::uint8_t>, kAdapterKindCount> buffers{};
  bool tagged = false;

  bool HoldsPicture() const { return allocated[0] || allocated[1] || allocated[2] || allocated[3]; }
  std::span<std::uint8_t>& Buffer(AdapterKind kind) { return buffers[static_cast<int>(kind)]; }
  bool& Allocated(AdapterKind kind) { return allocated[static_cast<int>(kind)]; }
};

struct Viewer {
  Viewer(pc::Machine& machine, std::vector<std::string> arguments);

  pc::Machine& machine;
  Console console;
  std::vector<std::string> arguments;  // command line, DOS form ('/' made '\')

  // Shell.
  std::string status_message;
  std::string path_name;  // current directory with exactly one '\' at the end
  std::string command_word;
  int command_slot = 0;
  std::string file_spec;
  std::string directory_mask;
  double speed_factor = -1.0;
  std::bitset<256> accepted_keys;
  std::bitset<256> accepted_second_codes;
  pc::Runtime::ExitHook previous_exit_hook;

  // environ.par.
  std::string screen_type;
  std::uint8_t foreground_colour = 0;
  std::uint8_t background_colour = 0;

  // Store.
  std::array<PictureSlot, kSlotCount> slots;  // slots[0] is slot 1
  std::span<std::uint8_t> load_buffer;
  int current_slot = 1;
  int last_load_count = 0;
  std::vector<std::string> disk_file_list = std::vector<std::string>(kDiskListCapacity);  // [0] is entry 1
  int disk_file_count = 0;
  bool disk_list_pending = true;
  int disk_cursor = 0;

  // Display.
  bool graphics_on = false;
  std::string current_graphics_mode;
  // Graphics mode was left since the list screen was last drawn: the slot
  // lines on the text page may no longer be true.
  bool list_outdated = false;

  PictureSlot& Slot(int number) { return slots[number - 1]; }
};

}  // namespace zorivan
