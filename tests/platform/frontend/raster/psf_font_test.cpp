// The PC font parser: PSF files of both versions built here, including
// broken ones.
#include "platform/frontend/raster/psf_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/frontend/raster/psf_bytes.h"

namespace pc::raster {
namespace {

using psf_test::Psf1;
using psf_test::Psf2;
using psf_test::Solid;
using ::testing::HasSubstr;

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

}  // namespace
}  // namespace pc::raster
