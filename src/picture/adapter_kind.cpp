#include "picture/adapter_kind.h"

namespace zorivan {

namespace {

struct KindFacts {
  const char* name;
  std::int32_t screen_bytes;
  std::int32_t buffer_bytes;
};

// Picture and buffer sizes by kind; cga and vga buffers are one byte longer
// than the picture, and that byte is never touched.
constexpr KindFacts kKinds[kAdapterKindCount] = {
    {"hercules", 32767, 32767},
    {"cga", 16384, 16385},
    {"ega", 32767, 32767},
    {"vga", 38559, 38560},
};

}  // namespace

const char* KindName(AdapterKind kind) { return kKinds[static_cast<int>(kind)].name; }
std::int32_t ScreenBytes(AdapterKind kind) { return kKinds[static_cast<int>(kind)].screen_bytes; }
std::int32_t BufferBytes(AdapterKind kind) { return kKinds[static_cast<int>(kind)].buffer_bytes; }

bool ScreenTypeAccepts(const std::string& screen_type, AdapterKind kind) {
  switch (kind) {
    case AdapterKind::kHercules:
      return screen_type == "hercules";
    case AdapterKind::kCga:
      return screen_type == "cga" || screen_type == "ega" || screen_type == "vga";
    case AdapterKind::kEga:
      return screen_type == "ega" || screen_type == "vga";
    case AdapterKind::kVga:
      return screen_type == "vga";
  }
  return false;
}

}  // namespace zorivan
