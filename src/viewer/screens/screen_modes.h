// Entering and leaving the graphics modes of the four adapters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "viewer/shell/viewer_state.h"

namespace zorivan {

// CRT controller registers 0-11 for Hercules graphics: 45 character columns
// of 16 pixels (720) and 87 rows of 4 scan lines (348).
inline constexpr std::array<std::uint8_t, 12> kHerculesCrtcTable = {
    0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};

// Enters the graphics mode `name` ("hercules", "cga", "ega", "vga") unless it
// is on already; any other name only leaves graphics mode. GraphicsOn is
// set whatever the graphics library does; when its driver does not fit in
// the heap the screen stays in text and the StatusMessage says so.
void EnterGraphicsMode(Viewer& viewer, const std::string& name);
// Back to the text screen (by the BIOS on a Hercules machine, else by the
// graphics library), releasing the driver; nothing on the text screen.
void LeaveGraphicsMode(Viewer& viewer);
// Palette register 0 := background, then 15 := foreground, values unchanged.
void SetPictureColours(Viewer& viewer, std::uint8_t foreground, std::uint8_t background);
// Video segment of a mode's memory (0xB800 for hercules and cga, else 0xA000).
std::uint16_t VideoSegment(AdapterKind kind);
// Copies `count` bytes of `buffer` to offset 0 of `kind`'s video segment.
void CopyToVideo(Viewer& viewer, AdapterKind kind, std::span<const std::uint8_t> buffer,
                 std::size_t count);

}  // namespace zorivan
