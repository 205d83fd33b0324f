// The PC's 8 x 16 text font, parsed from the bytes of a PSF console font
// (versions 1 and 2) and arranged in code page 437 order. Reading a file,
// and unpacking a compressed one, is the host's business (the window's
// font_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pc::raster {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// 256 glyphs indexed by code page 437 character; each row a byte, the most
// significant bit leftmost.
struct PcFont {
  std::array<std::array<std::uint8_t, kGlyphHeight>, 256> glyphs{};
};

// Parses PSF bytes. A font with a Unicode table has its glyphs placed by
// the code page 437 character each one is mapped to; without a table, glyph
// N is character N. Nothing, with `error` set, unless the glyphs are 8 x 16
// and there are at least 256 of them.
std::optional<PcFont> ParsePsf(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace pc::raster
