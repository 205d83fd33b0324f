// PSF console fonts through the PC font reader, against a plain reading of
// the format written here step by step: the reader accepts exactly the
// fonts of 8 x 16 glyphs with at least 256 of them and room for them all,
// and then character C shows the glyph the reference finds for it (the first
// glyph whose Unicode entries, outside sequences, list C's code point; else
// glyph C); character 0 is blank's glyph by the same rule. A refusal always
// says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/frontend/raster/psf_font.h"
#include "platform/pc/pc.h"

namespace {

struct Layout {
  std::size_t header_bytes = 0;
  std::size_t glyph_count = 0;
  bool has_table = false;
  bool version2 = false;
};

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The header, when it describes a font the PC can use that the bytes hold.
std::optional<Layout> Read(const std::uint8_t* data, std::size_t size) {
  Layout layout;
  std::uint64_t width = 0, height = 0, glyph_bytes = 0;
  if (size >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    layout.header_bytes = 4;
    layout.glyph_count = (data[2] & 1) ? 512 : 256;
    layout.has_table = (data[2] & 6) != 0;
    width = 8;
    height = glyph_bytes = data[3];
  } else if (size >= 32 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
             data[3] == 0x86) {
    layout.version2 = true;
    layout.header_bytes = Le32(data + 8);
    layout.has_table = (Le32(data + 12) & 1) != 0;
    layout.glyph_count = Le32(data + 16);
    glyph_bytes = Le32(data + 20);
    height = Le32(data + 24);
    width = Le32(data + 28);
    if (layout.header_bytes < 32) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (width != 8 || height != 16 || glyph_bytes != 16 || layout.glyph_count < 256)
    return std::nullopt;
  if (static_cast<std::uint64_t>(layout.header_bytes) + std::uint64_t{16} * layout.glyph_count >
      size)
    return std::nullopt;
  return layout;
}

// Code points listed by each glyph, outside sequences, in table order.
std::vector<std::vector<char32_t>> Entries(const std::uint8_t* table, std::size_t size,
                                           const Layout& layout) {
  std::vector<std::vector<char32_t>> entries(1);
  bool in_sequence = false;
  std::size_t i = 0;
  while (entries.size() <= layout.glyph_count) {
    char32_t code = 0;
    if (layout.version2) {
      if (i >= size) break;
      const std::uint8_t b = table[i];
      if (b == 0xFF || b == 0xFE) {
        ++i;
        if (b == 0xFF) {
          entries.emplace_back();
          in_sequence = false;
        } else {
          in_sequence = true;
        }
        continue;
      }
      // UTF-8, a malformed character read as U+FFFD up to where it breaks.
      int extra = b < 0x80             ? 0
                  : (b & 0xE0) == 0xC0 ? 1
                  : (b & 0xF0) == 0xE0 ? 2
                  : (b & 0xF8) == 0xF0 ? 3
                                       : -1;
      ++i;
      if (extra < 0) {
        code = U'\uFFFD';
      } else {
        code = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 0; k < extra; ++k) {
          if (i >= size || (table[i] & 0xC0) != 0x80) {
            code = U'\uFFFD';
            break;
          }
          code = code << 6 | (table[i++] & 0x3F);
        }
      }
    } else {
      if (i + 1 >= size) break;
      code = static_cast<char32_t>(table[i] | table[i + 1] << 8);
      i += 2;
      if (code == 0xFFFF) {
        entries.emplace_back();
        in_sequence = false;
        continue;
      }
      if (code == 0xFFFE) {
        in_sequence = true;
        continue;
      }
    }
    if (!in_sequence) entries.back().push_back(code);
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::optional<pc::raster::PcFont> font = pc::raster::ParsePsf(std::span(data, size), error);
  const std::optional<Layout> layout = Read(data, size);
  if (font.has_value() != layout.has_value()) std::abort();
  if (!font) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::uint8_t* bitmaps = data + layout->header_bytes;
  const std::size_t table_at = layout->header_bytes + 16 * layout->glyph_count;
  std::vector<std::vector<char32_t>> entries;
  if (layout->has_table) entries = Entries(data + table_at, size - table_at, *layout);
  for (int c = 0; c < 256; ++c) {
    const char32_t code = c == 0 ? U' ' : pc::Cp437ToUnicode(static_cast<std::uint8_t>(c));
    std::size_t glyph = static_cast<std::size_t>(c);
    bool found = false;
    for (std::size_t g = 0; g < entries.size() && g < layout->glyph_count && !found; ++g) {
      for (char32_t listed : entries[g]) {
        if (listed == code) {
          glyph = g;
          found = true;
          break;
        }
      }
    }
    if (std::memcmp(font->glyphs[static_cast<std::size_t>(c)].data(), bitmaps + 16 * glyph, 16) !=
        0)
      std::abort();
  }
  return 0;
}
