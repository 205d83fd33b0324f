// PSF console fonts: the header, the glyph bitmaps, and the optional Unicode
// table that says which character each glyph draws.
#include "platform/frontend/raster/psf_font.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/pc/pc.h"

namespace pc::raster {
namespace {

// PSF version 1: two magic bytes, a mode byte and the glyph height.
constexpr std::uint8_t kPsf1Magic0 = 0x36, kPsf1Magic1 = 0x04;
constexpr std::uint8_t kPsf1Mode512 = 0x01;   // 512 glyphs instead of 256
constexpr std::uint8_t kPsf1HasTable = 0x06;  // a Unicode table (with or without sequences)
constexpr std::size_t kPsf1HeaderBytes = 4;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;  // ends one glyph's entries
constexpr std::uint16_t kPsf1SequenceStart = 0xFFFE;

// PSF version 2: a magic word and seven little-endian 32-bit fields.
constexpr std::array<std::uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf2HeaderBytes = 32;
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2SequenceStart = 0xFE;

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Decodes one UTF-8 code point at `bytes[i]`, advancing `i`; U+FFFD for a
// malformed one.
char32_t NextUtf8(std::span<const std::uint8_t> bytes, std::size_t& i) {
  const std::uint8_t lead = bytes[i++];
  int extra = 0;
  char32_t code = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0)
    extra = 1, code = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0)
    extra = 2, code = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0)
    extra = 3, code = lead & 0x07;
  else
    return U'\uFFFD';
  for (int k = 0; k < extra; ++k) {
    if (i >= bytes.size() || (bytes[i] & 0xC0) != 0x80) return U'\uFFFD';
    code = code << 6 | (bytes[i++] & 0x3F);
  }
  return code;
}

// The glyph each code point is drawn with: the first glyph that lists it.
using GlyphOf = std::map<char32_t, std::size_t>;

void Note(GlyphOf& glyph_of, char32_t code_point, std::size_t glyph) {
  glyph_of.emplace(code_point, glyph);
}

GlyphOf Psf1Table(std::span<const std::uint8_t> table, std::size_t glyph_count) {
  GlyphOf glyph_of;
  std::size_t glyph = 0;
  bool in_sequence = false;
  for (std::size_t i = 0; i + 1 < table.size() && glyph < glyph_count; i += 2) {
    const std::uint16_t entry = static_cast<std::uint16_t>(table[i] | table[i + 1] << 8);
    if (entry == kPsf1Separator) {
      ++glyph;
      in_sequence = false;
    } else if (entry == kPsf1SequenceStart) {
      in_sequence = true;  // combining sequences name no single character
    } else if (!in_sequence) {
      Note(glyph_of, entry, glyph);
    }
  }
  return glyph_of;
}

GlyphOf Psf2Table(std::span<const std::uint8_t> table, std::size_t glyph_count) {
  GlyphOf glyph_of;
  std::size_t glyph = 0;
  bool in_sequence = false;
  for (std::size_t i = 0; i < table.size() && glyph < glyph_count;) {
    if (table[i] == kPsf2Separator) {
      ++glyph;
      in_sequence = false;
      ++i;
    } else if (table[i] == kPsf2SequenceStart) {
      in_sequence = true;
      ++i;
    } else {
      const char32_t code_point = NextUtf8(table, i);
      if (!in_sequence) Note(glyph_of, code_point, glyph);
    }
  }
  return glyph_of;
}

// Places glyphs in code page 437 order: by the table where it names the
// character, else by position.
PcFont Arrange(std::span<const std::uint8_t> bitmaps, std::size_t glyph_count,
               const GlyphOf& glyph_of) {
  PcFont font;
  for (int c = 0; c < 256; ++c) {
    std::size_t glyph = static_cast<std::size_t>(c);
    // Character 0 is an empty cell and draws blank, whatever the table says.
    const char32_t code_point = c == 0 ? U' ' : Cp437ToUnicode(static_cast<std::uint8_t>(c));
    if (auto found = glyph_of.find(code_point); found != glyph_of.end()) glyph = found->second;
    if (glyph >= glyph_count) glyph = static_cast<std::size_t>(c);
    std::memcpy(font.glyphs[static_cast<std::size_t>(c)].data(),
                bitmaps.data() + glyph * kGlyphHeight, kGlyphHeight);
  }
  return font;
}

std::string Size(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

std::optional<PcFont> ParsePsf(std::span<const std::uint8_t> bytes, std::string& error) {
  std::size_t header_bytes = 0, glyph_count = 0, glyph_bytes = 0;
  std::uint32_t width = 0, height = 0;
  bool has_table = false, version2 = false;
  if (bytes.size() >= kPsf1HeaderBytes && bytes[0] == kPsf1Magic0 && bytes[1] == kPsf1Magic1) {
    header_bytes = kPsf1HeaderBytes;
    glyph_count = (bytes[2] & kPsf1Mode512) ? 512 : 256;
    has_table = (bytes[2] & kPsf1HasTable) != 0;
    width = 8;
    height = bytes[3];
    glyph_bytes = height;
  } else if (bytes.size() >= kPsf2HeaderBytes &&
             std::equal(kPsf2Magic.begin(), kPsf2Magic.end(), bytes.begin())) {
    version2 = true;
    header_bytes = Le32(bytes, 8);
    has_table = (Le32(bytes, 12) & kPsf2HasTable) != 0;
    glyph_count = Le32(bytes, 16);
    glyph_bytes = Le32(bytes, 20);
    height = Le32(bytes, 24);
    width = Le32(bytes, 28);
  } else {
    error = "not a PSF font";
    return std::nullopt;
  }
  if (width != kGlyphWidth || height != kGlyphHeight || glyph_bytes != kGlyphHeight) {
    error = "its glyphs are " + Size(width, height) + ", not the PC's 8 x 16";
    return std::nullopt;
  }
  if (glyph_count < 256) {
    error =
        "it has " + std::to_string(glyph_count) + " glyphs, not the 256 of the PC's character set";
    return std::nullopt;
  }
  if (header_bytes < (version2 ? kPsf2HeaderBytes : kPsf1HeaderBytes) ||
      header_bytes > bytes.size() || (bytes.size() - header_bytes) / glyph_bytes < glyph_count) {
    error = "the file is cut short";
    return std::nullopt;
  }
  const auto bitmaps = bytes.subspan(header_bytes, glyph_count * glyph_bytes);
  const auto table = bytes.subspan(header_bytes + glyph_count * glyph_bytes);
  GlyphOf glyph_of;
  if (has_table)
    glyph_of = version2 ? Psf2Table(table, glyph_count) : Psf1Table(table, glyph_count);
  return Arrange(bitmaps, glyph_count, glyph_of);
}

}  // namespace pc::raster
