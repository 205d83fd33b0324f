// The PC font: the console-data font read as the PC's character set, and
// PSF files of both versions built here, including broken ones.
#include "platform/frontend/window/psf_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace pc::window {
namespace {

using ::testing::HasSubstr;

using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// A glyph whose rows all hold `byte`, told apart by the value.
Glyph Solid(std::uint8_t byte) {
  Glyph glyph;
  glyph.fill(byte);
  return glyph;
}

// PSF1 bytes: 256 glyphs, glyph N filled with N, an optional Unicode table.
std::vector<std::uint8_t> Psf1(std::vector<std::vector<std::uint16_t>> table = {}) {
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

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// PSF2 bytes: `count` glyphs of `width` x `height`, glyph N filled with N,
// and a UTF-8 table when `table` is given (one string a glyph).
std::vector<std::uint8_t> Psf2(std::uint32_t count, std::uint32_t width, std::uint32_t height,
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

TEST(PsfFontTest, ConsoleDataFont_GlyphsOfKnownCharacters) {
  std::string error;
  const auto font = LoadPsfFont(kDefaultFontPath, error);
  ASSERT_TRUE(font.has_value()) << error;
  // Blanks: the empty cell and the space.
  EXPECT_EQ(font->glyphs[0], Solid(0));
  EXPECT_EQ(font->glyphs[' '], Solid(0));
  // 219 is the full block, every pixel set.
  EXPECT_EQ(font->glyphs[219], Solid(0xFF));
  // 223 and 220 are the upper and lower half blocks: full rows from the top
  // down to about the middle, and exactly the other rows.
  int upper = 0;
  for (int y = 0; y < kGlyphHeight; ++y) {
    EXPECT_EQ(font->glyphs[223][y] ^ font->glyphs[220][y], 0xFF) << y;
    EXPECT_EQ(font->glyphs[223][y], y < 7 ? 0xFF : y >= 8 ? 0x00 : font->glyphs[223][y]) << y;
    upper += font->glyphs[223][y] == 0xFF;
  }
  EXPECT_GE(upper, 7);
  EXPECT_LE(upper, 8);
  // 196 is the single horizontal line: one or two rows full, the rest empty.
  int full = 0;
  for (std::uint8_t row : font->glyphs[196]) {
    EXPECT_TRUE(row == 0 || row == 0xFF);
    full += row == 0xFF;
  }
  EXPECT_GE(full, 1);
  EXPECT_LE(full, 2);
  // 179 is the single vertical line: the same non-empty column on every row.
  for (std::uint8_t row : font->glyphs[179]) EXPECT_EQ(row, font->glyphs[179][0]);
  EXPECT_NE(font->glyphs[179][0], 0);
  // Letters are drawn and differ from each other.
  EXPECT_NE(font->glyphs['A'], Solid(0));
  EXPECT_NE(font->glyphs['A'], font->glyphs['B']);
  EXPECT_NE(font->glyphs['l'], font->glyphs['1']);
}

TEST(PsfFontTest, Psf1WithoutTable_GlyphNIsCharacterN) {
  std::string error;
  const auto font = ParsePsf(Psf1(), error);
  ASSERT_TRUE(font.has_value()) << error;
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(font->glyphs[static_cast<std::size_t>(c)], Solid(static_cast<std::uint8_t>(c))) << c;
}

TEST(PsfFontTest, Psf1Table_PlacesGlyphsByCodePage437) {
  // Glyph 5 draws U+2588 (the full block, character 219); glyph 7 lists 'A'
  // only inside combining sequences, which name no single character, so
  // glyph 8 is the one for 'A'.
  std::vector<std::vector<std::uint16_t>> table(256);
  table[5] = {0x2588};
  table[7] = {0xFFFE, 0x0042, 0x0301, 0xFFFE, 0x0041};
  table[8] = {0x0041};
  std::string error;
  const auto font = ParsePsf(Psf1(table), error);
  ASSERT_TRUE(font.has_value()) << error;
  EXPECT_EQ(font->glyphs[219], Solid(5));
  EXPECT_EQ(font->glyphs['A'], Solid(8));
  EXPECT_EQ(font->glyphs['B'], Solid('B'));  // unlisted: by position
}

TEST(PsfFontTest, Psf2Table_Utf8EntriesPlaceGlyphs) {
  std::vector<std::string> table(300);
  table[260] = "\xE2\x94\x82";  // U+2502, the vertical line, character 179
  table[3] = "\xC3\xA9";        // U+00E9, e acute, character 130
  std::string error;
  const auto font = ParsePsf(Psf2(300, 8, 16, table), error);
  ASSERT_TRUE(font.has_value()) << error;
  EXPECT_EQ(font->glyphs[179], Solid(static_cast<std::uint8_t>(260)));
  EXPECT_EQ(font->glyphs[130], Solid(3));
  EXPECT_EQ(font->glyphs['z'], Solid('z'));
}

TEST(PsfFontTest, UnusableFonts_RefusedWithReason) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  auto truncated = Psf1();
  truncated.resize(4 + 255 * 16);
  auto psf1_tall = Psf1();
  psf1_tall[3] = 14;
  const std::vector<Case> cases = {
      {{}, "not a PSF font"},       {{'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
      {Psf2(256, 9, 16), "9 x 16"}, {Psf2(256, 8, 8), "8 x 8"},
      {psf1_tall, "8 x 14"},        {Psf2(128, 8, 16), "128 glyphs"},
      {truncated, "cut short"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParsePsf(c.bytes, error).has_value()) << c.reason;
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

TEST(PsfFontTest, LoadFile_GzipAndPlainAndMissing) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("psf-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto bytes = Psf1();
  const auto plain = dir / "plain.psf";
  std::ofstream(plain, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto packed = dir / "packed.psf.gz";
  gzFile out = gzopen(packed.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(out);

  std::string error;
  for (const auto& path : {plain, packed}) {
    const auto font = LoadPsfFont(path.string(), error);
    ASSERT_TRUE(font.has_value()) << error;
    EXPECT_EQ(font->glyphs[65], Solid(65));
  }
  EXPECT_FALSE(LoadPsfFont((dir / "none.psf").string(), error).has_value());
  EXPECT_THAT(error, HasSubstr("none.psf"));
  EXPECT_THAT(error, HasSubstr("No such file"));
  EXPECT_FALSE(LoadPsfFont(dir.string(), error).has_value());
  EXPECT_THAT(error, HasSubstr("cannot be read"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc::window
