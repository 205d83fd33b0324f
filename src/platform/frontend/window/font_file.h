// The PC font read from a console font file on the host: plain or
// gzip-compressed (through zlib), then parsed by raster/psf_font.h. Kept
// apart from the parsing so that a build without zlib links the parser alone.
#pragma once

#include <optional>
#include <string>

#include "platform/frontend/raster/psf_font.h"

namespace pc::window {

// The font Debian's console-data package ships: 256 glyphs of 8 x 16 in PC order.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads and parses the font file at `path` (gzip-compressed or not). Nothing,
// with `error` naming the file and the cause, when it cannot be read or is
// not a usable PC font.
std::optional<raster::PcFont> LoadPsfFont(const std::string& path, std::string& error);

}  // namespace pc::window
