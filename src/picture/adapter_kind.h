// The picture kinds: which adapter a picture is for, and how many bytes it
// takes in video memory and in a picture buffer.
#pragma once

#include <cstdint>
#include <string>

namespace zorivan {

// The adapter kinds; they also name the graphics modes and picture kinds.
enum class AdapterKind { kHercules = 0, kCga = 1, kEga = 2, kVga = 3 };
inline constexpr int kAdapterKindCount = 4;

// "hercules", "cga", "ega", "vga".
const char* KindName(AdapterKind kind);
// Bytes of a whole picture in video memory.
std::int32_t ScreenBytes(AdapterKind kind);
// Bytes of a picture buffer (one more than the picture for cga and vga).
std::int32_t BufferBytes(AdapterKind kind);

// Whether a machine of ScreenType `screen_type` (environ.par's first line, in
// lower case) shows pictures of `kind`.
bool ScreenTypeAccepts(const std::string& screen_type, AdapterKind kind);

}  // namespace zorivan
