// The PC font read from files: the console-data font as the PC's character
// set, and plain and gzip-compressed files built here.
#include "platform/frontend/window/font_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/frontend/raster/psf_bytes.h"

namespace pc::window {
namespace {

using raster::kGlyphHeight;
using raster::psf_test::Psf1;
using raster::psf_test::Solid;
using ::testing::HasSubstr;

TEST(FontFileTest, ConsoleDataFont_GlyphsOfKnownCharacters) {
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

TEST(FontFileTest, LoadFile_GzipAndPlainAndMissing) {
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
