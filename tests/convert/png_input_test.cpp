// Reading images of other tools: palette images with transparency, 16-bit
// images, interlacing and palette indexes beyond the palette, against PNGs
// written here with libpng's own writer.
#include <png.h>

#include <csetjmp>
#include <optional>
#include <vector>

#include "convert/convert_fixture.h"
#include "convert/png_io.h"

namespace trazconv::testing {
namespace {

// A PNG to write: its header, palette and transparency, and rows of
// samples (one value a sample, 16-bit samples as numbers up to 65535).
struct PngRecipe {
  int width = 4;
  int height = 1;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_GRAY;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette image
  std::optional<png_color_16> transparent;  // tRNS of a grey or RGB image
  std::vector<std::vector<unsigned>> rows;  // samples of each row
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

int Channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Packs a row of samples as the PNG stores them.
Bytes PackRow(const PngRecipe& recipe, const std::vector<unsigned>& samples) {
  const std::size_t count = static_cast<std::size_t>(recipe.width) * Channels(recipe.colour_type);
  Bytes row((count * recipe.bit_depth + 7) / 8, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned value = samples[i];
    if (recipe.bit_depth == 16) {
      row[2 * i] = static_cast<std::uint8_t>(value >> 8);
      row[2 * i + 1] = static_cast<std::uint8_t>(value & 0xFF);
    } else if (recipe.bit_depth == 8) {
      row[i] = static_cast<std::uint8_t>(value);
    } else {
      const std::size_t per_byte = 8 / recipe.bit_depth;
      const int shift = 8 - recipe.bit_depth * static_cast<int>(i % per_byte + 1);
      row[i / per_byte] |= static_cast<std::uint8_t>(value << shift);
    }
  }
  return row;
}

Bytes MakePng(const PngRecipe& recipe) {
  Bytes out;
  std::vector<Bytes> packed;
  for (const auto& samples : recipe.rows) packed.push_back(PackRow(recipe, samples));
  std::vector<png_bytep> rows;
  for (Bytes& row : packed) rows.push_back(row.data());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width),
               static_cast<png_uint_32>(recipe.height), recipe.bit_depth, recipe.colour_type,
               recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!recipe.palette.empty()) {
    png_set_PLTE(png, info, recipe.palette.data(), static_cast<int>(recipe.palette.size()));
  }
  if (!recipe.palette_alpha.empty()) {
    png_set_tRNS(png, info, recipe.palette_alpha.data(), static_cast<int>(recipe.palette_alpha.size()),
                 nullptr);
  }
  if (recipe.transparent) {
    png_color_16 colour = *recipe.transparent;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  // libpng checks indexes against the palette as it writes; these fixtures
  // are made to break that rule.
  png_set_check_for_invalid_index(png, 0);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct ReadCase {
  const char* name;
  PngRecipe recipe;
  ReadStatus status;
  std::vector<std::uint8_t> set;  // of the first row, when read
  const char* error;              // the start of the message, when refused
};

TEST(PngInputTest, ImagesOfOtherTools_ByTable) {
  const png_color black{0, 0, 0};
  const png_color white{255, 255, 255};
  const png_color grey{128, 128, 128};
  const ReadCase cases[] = {
      {"TwoEntryPalette_TransparentClearColour_IndexOneSet",
       {4, 1, 1, PNG_COLOR_TYPE_PALETTE, false, {white, black}, {0}, {}, {{0, 1, 1, 0}}},
       ReadStatus::kOk, {0, 1, 1, 0}, ""},
      {"TwoEntryPalette_BothTransparent_IndexOneSet",
       {4, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {black, white}, {0, 0}, {}, {{1, 0, 0, 1}}},
       ReadStatus::kOk, {1, 0, 0, 1}, ""},
      {"OneEntryPalette_Transparent_AllClear",
       {4, 1, 1, PNG_COLOR_TYPE_PALETTE, false, {white}, {0}, {}, {{0, 0, 0, 0}}},
       ReadStatus::kOk, {0, 0, 0, 0}, ""},
      {"ThreeEntryPalette_TransparencyComposedOnBlack",
       // White, white made transparent (black), grey (luminance 128: set).
       {4, 1, 2, PNG_COLOR_TYPE_PALETTE, false, {white, white, grey}, {255, 0}, {},
        {{0, 1, 2, 1}}},
       ReadStatus::kOk, {1, 0, 1, 0}, ""},
      {"Grey16_Uniform109_ClearAsIn8Bits",
       {4, 1, 16, PNG_COLOR_TYPE_GRAY, false, {}, {}, {}, {{109 * 257, 109 * 257, 109 * 257,
                                                            109 * 257}}},
       ReadStatus::kOk, {0, 0, 0, 0}, ""},
      {"Grey8_Uniform109_Clear",
       {4, 1, 8, PNG_COLOR_TYPE_GRAY, false, {}, {}, {}, {{109, 109, 109, 109}}},
       ReadStatus::kOk, {0, 0, 0, 0}, ""},
      {"Grey16_ThreeLevels_ThresholdAt128",
       {4, 1, 16, PNG_COLOR_TYPE_GRAY, false, {}, {}, {}, {{127 * 257, 128 * 257, 200 * 257,
                                                            0}}},
       ReadStatus::kOk, {0, 1, 1, 0}, ""},
      {"Rgb16_ThreeColours_ByLuminance",
       // Green of 180 has luminance 128.7; red of 255 has 54.
       {3, 1, 16, PNG_COLOR_TYPE_RGB, false, {}, {}, {},
        {{0, 180 * 257, 0, 255 * 257, 0, 0, 0, 0, 0}}},
       ReadStatus::kOk, {1, 0, 0}, ""},
      {"GreyWithTransparentLevel_ComposedOnBlack",
       // 200 is made transparent: black, the darker of the two colours.
       {4, 1, 8, PNG_COLOR_TYPE_GRAY, false, {}, {}, png_color_16{0, 0, 0, 0, 200},
        {{200, 90, 200, 90}}},
       ReadStatus::kOk, {0, 1, 0, 1}, ""},
      {"TwoEntryPalette_IndexThree_Refused",
       {4, 1, 2, PNG_COLOR_TYPE_PALETTE, false, {black, white}, {}, {}, {{0, 1, 3, 0}}},
       ReadStatus::kError, {}, "pixel (2, 0) has palette index 3, beyond the palette's 2 colours"},
      {"ThreeEntryPalette_IndexFive_Refused",
       {4, 1, 4, PNG_COLOR_TYPE_PALETTE, false, {black, white, grey}, {}, {}, {{5, 1, 1, 0}}},
       ReadStatus::kError, {}, "pixel (0, 0) has palette index 5, beyond the palette's 3 colours"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = MakePng(c.recipe);
    BitImage image;
    std::string error;
    ASSERT_EQ(ReadPngBytes(png, c.recipe.width, c.recipe.height, image, error), c.status) << error;
    if (c.status == ReadStatus::kOk) {
      EXPECT_EQ(image.set, c.set);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(PngInputTest, Interlaced_ReadsAsTheSameImageUninterlaced) {
  PngRecipe recipe;
  recipe.width = 19;
  recipe.height = 13;
  for (int y = 0; y < recipe.height; ++y) {
    std::vector<unsigned> row;
    for (int x = 0; x < recipe.width; ++x) row.push_back(static_cast<unsigned>((x * 37 + y * 91) % 256));
    recipe.rows.push_back(row);
  }
  BitImage plain;
  BitImage interlaced;
  std::string error;
  ASSERT_EQ(ReadPngBytes(MakePng(recipe), recipe.width, recipe.height, plain, error), ReadStatus::kOk);
  recipe.interlaced = true;
  ASSERT_EQ(ReadPngBytes(MakePng(recipe), recipe.width, recipe.height, interlaced, error),
            ReadStatus::kOk);
  EXPECT_EQ(interlaced.set, plain.set);
  // The plain truth: grey levels against the threshold.
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      EXPECT_EQ(plain.set[static_cast<std::size_t>(y * recipe.width + x)],
                recipe.rows[y][x] >= 128 ? 1 : 0);
    }
  }
}

TEST(PngInputTest, WrongSize_ReportedWithTheImagesSize_DamagedFileRefused) {
  PngRecipe recipe;
  recipe.rows = {{1, 2, 3, 4}};
  const Bytes png = MakePng(recipe);
  BitImage image;
  std::string error;
  EXPECT_EQ(ReadPngBytes(png, 640, 200, image, error), ReadStatus::kWrongSize);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 1);
  Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() - 20));
  EXPECT_EQ(ReadPngBytes(cut, 4, 1, image, error), ReadStatus::kError);
  EXPECT_TRUE(error.starts_with("unreadable PNG: ")) << error;
}

TEST(PngInputTest, ChunkLongerThanTheFile_RefusedBeforeAnyAllocation) {
  // A text chunk that claims 2 GB, as a fuzzer found: libpng would allocate
  // all of it before reading a byte.
  PngRecipe recipe;
  recipe.rows = {{1, 2, 3, 4}};
  Bytes png = MakePng(recipe);
  const Bytes chunk = {0x78, 0xDA, 0x63, 0x78, 't', 'E', 'X', 't', 0xFF, 0xFF, 0xFF, 0xFF};
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
  BitImage image;
  std::string error;
  EXPECT_EQ(ReadPngBytes(png, 4, 1, image, error), ReadStatus::kError);
  EXPECT_EQ(error, "unreadable PNG: a chunk of 2027578232 bytes is longer than the file");
}

class PngInputFileTest : public ConvertTest {};

TEST_F(PngInputFileTest, TransparentPalettePng_BecomesAPicture) {
  // End to end: a cga picture from a two-entry palette image with a
  // transparent clear colour, as drawing programs write them.
  PngRecipe recipe;
  recipe.width = 640;
  recipe.height = 200;
  recipe.bit_depth = 1;
  recipe.colour_type = PNG_COLOR_TYPE_PALETTE;
  recipe.palette = {{255, 255, 255}, {0, 0, 0}};
  recipe.palette_alpha = {0};
  recipe.rows.assign(200, std::vector<unsigned>(640, 0));
  recipe.rows[0][0] = 1;
  recipe.rows[1][9] = 1;
  Write("drawn.png", MakePng(recipe));
  const CliResult result = Run({"pic", "--kind", "cga", Path("drawn.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  Bytes expected(16384, 0);
  expected[0] = 0x80;
  expected[0x2000 + 1] = 0x40;  // line 1 lies in the second bank
  EXPECT_TRUE(Read("drawn.pic") == expected);
}

}  // namespace
}  // namespace trazconv::testing
