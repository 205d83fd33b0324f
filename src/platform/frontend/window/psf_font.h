// The PC's 8 x 16 text font, read from a PSF console font (versions 1 and
// 2, plain or gzip-compressed) and arranged in code page 437 order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pc::window {

// The font Debian's console-data package ships: 256 glyphs of 8 x 16 in PC order.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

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

// Reads and parses the font file at `path` (gzip-compressed or not).
std::optional<PcFont> LoadPsfFont(const std::string& path, std::string& error);

}  // namespace pc::window
