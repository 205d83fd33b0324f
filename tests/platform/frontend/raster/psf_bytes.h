// PSF font bytes built in tests: both versions, with and without a Unicode
// table, each glyph filled with its own number so that it can be told apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontend/raster/psf_font.h"

namespace pc::raster::psf_test {

using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// A glyph whose rows all hold `byte`, told apart by the value.
inline Glyph Solid(std::uint8_t byte) {
  Glyph glyph;
  glyph.fill(byte);
  return glyph;
}

// PSF1 bytes: 256 glyphs, glyph N filled with N, an optional Unicode table.
inline std::vector<std::uint8_t> Psf1(std::vector<std::vector<std::uint16_t>> table = {}) {
  std::vector<std::uint8_t> bytes = {0x36, 0x04, static_cast<std::uint8_t>(table.empty() ? 0 : 2),
                                     16};
  for (int glyph = 0; glyph < 256; ++glyph)
    bytes.insert(bytes.end(), 16, static_cast<std::uint8_t>(glyph));
  if (!table.empty()) {
    table.resize(256);
    for (const auto& entries : table) {
      for (std::uint16_t entry : entries)
        bytes.push_back(entry & 0xFF), bytes.push_back(entry >> 8);
      bytes.push_back(0xFF), bytes.push_back(0xFF);
    }
  }
  return bytes;
}

inline void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// PSF2 bytes: `count` glyphs of `width` x `height`, glyph N filled with N,
// and a UTF-8 table when `table` is given (one string a glyph).
inline std::vector<std::uint8_t> Psf2(std::uint32_t count, std::uint32_t width,
                                      std::uint32_t height,
                                      const std::vector<std::string>& table = {}) {
  std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
  const std::uint32_t row_bytes = (width + 7) / 8;
  Put32(bytes, 0);
  Put32(bytes, 32);
  Put32(bytes, table.empty() ? 0 : 1);
  Put32(bytes, count);
  Put32(bytes, row_bytes * height);
  Put32(bytes, height);
  Put32(bytes, width);
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    bytes.insert(bytes.end(), row_bytes * height, static_cast<std::uint8_t>(glyph));
  }
  for (std::uint32_t glyph = 0; glyph < count && !table.empty(); ++glyph) {
    if (glyph < table.size()) bytes.insert(bytes.end(), table[glyph].begin(), table[glyph].end());
    bytes.push_back(0xFF);
  }
  return bytes;
}

}  // namespace pc::raster::psf_test
