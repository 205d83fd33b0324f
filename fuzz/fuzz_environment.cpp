// The environment settings through their string entry points: PC_HEAP,
// PC_DISPLAY and PC_DRIVES. Each value is accepted with a sound result or
// refused with a message that names its variable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/machine/machine.h"

namespace {

// Splits `text` at the first NUL: the part before, and what follows.
std::string_view TakeField(std::string_view& text) {
  const std::size_t end = text.find('\0');
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return field;
}

void CheckHeap(std::string_view value) {
  std::string error;
  const auto bytes = pc::ParseHeapBytes(value, error);
  if (!bytes) {
    if (error.find("PC_HEAP") == std::string::npos) std::abort();
    return;
  }
  // Accepted: decimal digits only, their value, at most 1 GiB.
  if (value.empty() || *bytes > (std::size_t{1} << 30)) std::abort();
  std::size_t expected = 0;
  for (char c : value) {
    if (c < '0' || c > '9') std::abort();
    expected = expected * 10 + static_cast<std::size_t>(c - '0');
  }
  if (expected != *bytes) std::abort();
}

void CheckDisplay(std::string_view value, bool interactive, bool display_available) {
  std::string error;
  const auto kind = pc::ParseFrontEndKind(value, interactive, display_available, error);
  if (!kind) {
    if (error.find("PC_DISPLAY") == std::string::npos) std::abort();
    return;
  }
  if (value != "" && value != "terminal" && value != "window" && value != "headless") std::abort();
}

void CheckDrives(std::string_view value) {
  std::string error;
  const auto drives = pc::Dos::ParseDrives(value, error);
  if (!drives) {
    if (error.find("PC_DRIVES") == std::string::npos) std::abort();
    return;
  }
  // Accepted: letters A: to Z:, each over an existing absolute directory.
  for (const auto& [drive, directory] : *drives) {
    if (drive < 0 || drive > 25) std::abort();
    std::error_code ignored;
    if (directory.empty() || directory[0] != '/' ||
        !std::filesystem::is_directory(directory, ignored)) {
      std::abort();
    }
  }
  // Building the DOS of those drives and asking for each drive works.
  pc::Dos dos(*drives);
  for (const auto& [drive, directory] : *drives) {
    if (!dos.DriveExists(drive)) std::abort();
    if (!dos.CurrentDirectory(drive + 1).ok()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view heap = TakeField(text);
  const std::string_view display = TakeField(text);
  const std::string_view drives = TakeField(text);
  CheckHeap(heap);
  CheckDisplay(display, (data[0] & 1) != 0, (data[0] & 2) != 0);
  CheckDrives(drives);
  return 0;
}
