// Contact sheets: the grid's geometry from tables, area averaging against
// a supersampled reference, and whole sheets whose tiles are the pictures'
// PNGs scaled by the same rule, with their names drawn in the PC font.
#include <fcntl.h>
#include <sys/stat.h>

#include <random>

#include "convert/convert_fixture.h"
#include "convert/sheet.h"
#include "convert/sheet_layout.h"
#include "convert/thumbnail.h"

namespace trazconv::testing {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(PC_SOURCE_DIR) / "samples";

// Each request lists, in order: columns, thumbnail width, page width, page height, a flag and a
// count of label lines. The defaults centre the grid: 6 thumbnails of 160 with 5 gaps of 16 make
// 1040, and (1240 - 1040) / 2 gives origin 100. ColumnsOnAPage works back from the columns: (800 -
// 2 * 16 - 3 * 16) / 4 = 180 wide, 135 high at four by three. OddWidth: 77 * 3 / 4 = 57.75 rounds
// to 58, and (1240 - 1193) / 2 = 23.5 gives origin 23.
TEST(SheetLayoutTest, Grids_ByTable) {
  struct Case {
    const char* name;
    SheetRequest request;
    int columns, rows, thumb_width, thumb_height, page_width, origin_x;
  };
  const Case cases[] = {
      // A4 at 150 dpi: (1208 + 16) / (160 + 16) columns, (1722 + 16) / (140 + 16) rows.
      {"Defaults", {}, 6, 11, 160, 120, 1240, 100},
      {"ColumnsOnAPage", {4, std::nullopt, 800, 600, true, 1}, 4, 3, 180, 135, 800, 16},
      {"WidthOnAPage_TwoLines", {std::nullopt, 200, 1920, 1080, true, 2}, 8, 5, 200, 150, 1920, 104},
      {"ColumnsAndWidth_PageAsWideAsTheGrid", {3, 100, 1240, 1754, false, 1}, 3, 15, 100, 75, 364,
       16},
      {"OddWidth_HeightRounded", {std::nullopt, 77, 1240, 1754, false, 1}, 13, 18, 77, 58, 1240, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case must lay out; on refusal the error text is printed with the failure.
    const std::optional<SheetLayout> layout = LayOutSheet(c.request, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->columns, c.columns);
    EXPECT_EQ(layout->rows, c.rows);
    EXPECT_EQ(layout->thumb_width, c.thumb_width);
    EXPECT_EQ(layout->thumb_height, c.thumb_height);
    EXPECT_EQ(layout->page_width, c.page_width);
    EXPECT_EQ(layout->origin_x, c.origin_x);
    // The last cell lies wholly on the page.
    const TilePlace last = PlaceOf(*layout, static_cast<std::size_t>(layout->PerPage() - 1));
    EXPECT_LE(last.x + layout->thumb_width, layout->page_width - kSheetMarginPx);
    EXPECT_LE(last.y + layout->cell_height, layout->page_height - kSheetMarginPx);
  }
  // Each of these must be refused with an error text, never with an empty one.
  const SheetRequest refused[] = {
      {std::nullopt, 160, 100, 100, true, 1},  // no room for one cell
      {3, 100, 800, 600, true, 1},             // all three given
      {200, std::nullopt, 800, 600, true, 1},  // columns narrower than a glyph
  };
  for (const SheetRequest& request : refused) {
    std::string error;
    EXPECT_FALSE(LayOutSheet(request, error));
    EXPECT_FALSE(error.empty());
  }
}

// The default layout holds 6 columns by 11 rows, so pages come from rounding count / 66 up: 67
// needs 2 and 1000 needs 16. Index 999 lies on page 15 at 999 - 990 = 9, which is row 1, column 3.
TEST(SheetLayoutTest, PagesAndPlaces_LastPagePartlyFilled) {
  std::string error;
  const SheetLayout layout = *LayOutSheet({}, error);  // 66 a page
  struct Case {
    std::size_t count, pages;
  };
  for (const Case& c : {Case{1, 1}, Case{66, 1}, Case{67, 2}, Case{132, 2}, Case{133, 3},
                        Case{1000, 16}}) {
    EXPECT_EQ(PageCount(layout, c.count), c.pages) << c.count;
  }
  struct Place {
    std::size_t index, page;
    int row, column;
  };
  for (const Place& p : {Place{0, 0, 0, 0}, Place{5, 0, 0, 5}, Place{6, 0, 1, 0},
                         Place{65, 0, 10, 5}, Place{66, 1, 0, 0}, Place{70, 1, 0, 4},
                         Place{999, 15, 1, 3}}) {
    SCOPED_TRACE(p.index);
    const TilePlace place = PlaceOf(layout, p.index);
    EXPECT_EQ(place.page, p.page);
    // x starts at the default origin 100. y starts at the top margin, and rows step by the
    // 140-pixel cell height plus the gap.
    EXPECT_EQ(place.x, 100 + p.column * (160 + kSheetGapPx));
    EXPECT_EQ(place.y, kSheetMarginPx + p.row * (140 + kSheetGapPx));
  }
}

// Named sizes use 150 dpi unless "@dpi" follows, names ignore case ("A4"), and "-landscape" swaps
// width and height. a4 at 150 dpi is 1240 x 1754 and at 300 dpi twice that. Zero, missing, unknown
// or out-of-range values are refused.
TEST(SheetLayoutTest, PageSizes_ByTable) {
  struct Case {
    const char* text;
    int width, height;  // 0: refused
  };
  const Case cases[] = {
      {"800x600", 800, 600},      {"a4", 1240, 1754},          {"A4@300", 2480, 3508},
      {"letter", 1275, 1650},     {"a4-landscape", 1754, 1240}, {"a5@72", 420, 595},
      {"legal@100", 850, 1400},   {"a4@0", 0, 0},              {"x600", 0, 0},
      {"b5", 0, 0},               {"0x10", 0, 0},              {"40000x10", 0, 0},
      {"a4@99999", 0, 0},         {"800x", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int width = 0;
    int height = 0;
    std::string error;
    // On refusal, width and height are not checked; only the returned flag is.
    const bool ok = ParsePageSize(c.text, width, height, error);
    EXPECT_EQ(ok, c.width != 0) << error;
    if (ok) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    }
  }
}

// Area averaging by its definition: every source pixel repeated `width`
// times across and `height` times down, then blocks of the source's size
// averaged.
Bytes SupersampledReference(const pc::Frame& frame, int width, int height) {
  Bytes out(static_cast<std::size_t>(width) * height * 3);
  // Each output pixel covers a block of exactly frame.width x frame.height samples of the
  // supersampled grid, so total is the divisor for every pixel.
  const std::uint64_t total = static_cast<std::uint64_t>(frame.width) * frame.height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (int sy = y * frame.height; sy < (y + 1) * frame.height; ++sy) {
          for (int sx = x * frame.width; sx < (x + 1) * frame.width; ++sx) {
            // Each source pixel is repeated width times across and height times down, so dividing
            // the supersampled coordinates by width and height gives back the source pixel.
            sum += frame.rgb[(static_cast<std::size_t>(sy / height) * frame.width + sx / width) * 3 + c];
          }
        }
        // Adding total / 2 before dividing rounds to the nearest value instead of down. For
        // example, a sum of 255 over 4 samples gives 64, not 63.
        out[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>((sum + total / 2) / total);
      }
    }
  }
  return out;
}

// The fixed seed makes the random frames repeatable. The sizes cover halving, odd ratios, an
// unchanged size (17x11) and enlarging (9x5 to 12x7).
TEST(ThumbnailTest, AreaAveraging_EqualsTheSupersampledReference) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(0, 255);
  struct Size {
    int in_width, in_height, out_width, out_height;
  };
  for (const Size& s : {Size{8, 4, 4, 2}, Size{13, 7, 5, 3}, Size{17, 11, 17, 11},
                        Size{9, 5, 12, 7}, Size{64, 20, 16, 12}}) {
    SCOPED_TRACE(std::to_string(s.in_width) + "x" + std::to_string(s.in_height));
    pc::Frame frame;
    frame.width = s.in_width;
    frame.height = s.in_height;
    for (int i = 0; i < s.in_width * s.in_height * 3; ++i) {
      frame.rgb.push_back(static_cast<std::uint8_t>(value(random)));
    }
    EXPECT_TRUE(ScaleByArea(frame, s.out_width, s.out_height) ==
                SupersampledReference(frame, s.out_width, s.out_height));
  }
}

// Output column 80 covers source columns 320 to 323, and only 321 is white, so it averages 255 / 4
// = 63.75, rounded to 64. Its neighbours stay 0.
TEST(ThumbnailTest, OnePixelLine_StaysVisibleAtAQuarter) {
  // A vertical white line one pixel wide on black, 640 -> 160 across.
  pc::Frame frame;
  frame.width = 640;
  frame.height = 480;
  frame.rgb.assign(640 * 480 * 3, 0);
  for (int y = 0; y < 480; ++y) {
    std::fill_n(frame.rgb.begin() + (y * 640 + 321) * 3, 3, 255);
  }
  const Bytes thumb = ScaleByArea(frame, 160, 120);
  for (int x = 0; x < 160; ++x) {
    // Row 60 is arbitrary: the line runs the full height, so every output row holds the same
    // values.
    EXPECT_EQ(thumb[static_cast<std::size_t>(60 * 160 + x) * 3], x == 80 ? 64 : 0) << x;
  }
}

// Each character with no CP437 form becomes one '?': the stray byte 0xFF, the whole three-byte
// euro sign and the control character tab. UTF-8 ü and ß map to their single CP437 bytes.
TEST(SheetTest, NamesInCodePage437) {
  EXPECT_EQ(NameInCp437("plot.cmp"), "plot.cmp");
  EXPECT_EQ(NameInCp437("gr\xc3\xbc\xc3\x9f.cmp"), "gr\x81\xe1.cmp");  // ü ß
  EXPECT_EQ(NameInCp437("bad\xff\xe2\x82\xac.cmp"), "bad??.cmp");     // not UTF-8, €
  EXPECT_EQ(NameInCp437("tab\t.cmp"), "tab?.cmp");
}

// The region of `image` at x, y of width x height, as RGB.
Bytes Region(const RgbImage& image, int x, int y, int width, int height) {
  // Copies width * 3 bytes from each of height rows of the row-major RGB image. Callers keep the
  // region inside the image.
  Bytes out;
  for (int row = y; row < y + height; ++row) {
    const auto start = image.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * image.width + x) * 3;
    out.insert(out.end(), start, start + width * 3);
  }
  return out;
}

pc::Frame FrameOf(const RgbImage& image) {
  pc::Frame frame;
  frame.width = image.width;
  frame.height = image.height;
  frame.rgb = image.rgb;
  return frame;
}

// copy_file with default options fails if the target already exists, so each name is copied once
// per test.
class SheetFileTest : public ConvertTest {
 protected:
  void CopySample(const std::string& sample, const std::string& name) {
    std::filesystem::copy_file(kSamples / sample, dir_ / name);
  }
};

// The inputs are given in the order vga, ega, cga, yet the tiles appear in name order (cga, ega,
// vga), since no --order is given. --kinds adds a second label line, so the expected layout uses 2
// lines.
TEST_F(SheetFileTest, Tiles_AreThePicturesPngsScaled_NamesAndKindsDrawn) {
  CopySample("vga.cmp", "vga.cmp");
  CopySample("ega.pic", "ega.pic");
  CopySample("cga.cmp", "cga.cmp");
  const CliResult result = Run({"sheet", "--kinds", "--page", "800x600", "--columns", "3",
                                "-o", Path("sheet.png"), Path("vga.cmp"), Path("ega.pic"),
                                Path("cga.cmp")});
  ASSERT_EQ(result.status, 0) << result.err;
  const RgbImage sheet = ReadRgb(Path("sheet.png"));
  ASSERT_EQ(sheet.width, 800);
  ASSERT_EQ(sheet.height, 600);
  std::string error;
  const SheetLayout layout = *LayOutSheet({3, std::nullopt, 800, 600, true, 2}, error);
  const std::optional<pc::raster::PcFont> font =
      LoadPcFont(kPcFontPath, error);
  ASSERT_TRUE(font) << error;
  struct Tile {
    const char* name;  // in name order
    const char* kind;
  };
  const Tile tiles[] = {{"cga.cmp", "cga"}, {"ega.pic", "ega"}, {"vga.cmp", "vga"}};
  for (std::size_t i = 0; i < std::size(tiles); ++i) {
    SCOPED_TRACE(tiles[i].name);
    // --force is needed because one.png is written again for each tile.
    ASSERT_EQ(Run({"png", "--force", "-o", Path("one.png"), Path(tiles[i].name)}).status, 0);
    const TilePlace place = PlaceOf(layout, i);
    EXPECT_TRUE(Region(sheet, place.x, place.y, layout.thumb_width, layout.thumb_height) ==
                ScaleByArea(FrameOf(ReadRgb(Path("one.png"))), layout.thumb_width,
                            layout.thumb_height));
    // The two lines below it, as the font draws them on white.
    SheetPage expected;
    expected.width = 800;
    expected.height = 600;
    expected.rgb.assign(800 * 600 * 3, 255);
    const int text_y = place.y + layout.thumb_height + kSheetLabelGapPx;
    DrawLabel(expected, *font, tiles[i].name, place.x, text_y, layout.thumb_width);
    DrawLabel(expected, *font, tiles[i].kind, place.x, text_y + kSheetLineHeightPx,
              layout.thumb_width);
    RgbImage expected_image{800, 600, expected.rgb};
    EXPECT_TRUE(Region(sheet, place.x, text_y, layout.thumb_width, 2 * kSheetLineHeightPx) ==
                Region(expected_image, place.x, text_y, layout.thumb_width,
                       2 * kSheetLineHeightPx));
    // And something is drawn there: the name's first glyph, from the font.
    const int left = place.x + (layout.thumb_width - 7 * 8) / 2;
    int ink = 0;
    for (int row = 0; row < 16; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        const bool set = (font->glyphs[static_cast<unsigned char>(tiles[i].name[0])][row] &
                          (0x80 >> bit)) != 0;
        const std::uint8_t value =
            sheet.rgb[(static_cast<std::size_t>(text_y + row) * 800 + left + bit) * 3];
        EXPECT_EQ(value, set ? 0 : 255);
        ink += set;
      }
    }
    // Demanding more than 10 ink pixels keeps the check from passing on a blank label or a blank
    // glyph.
    EXPECT_GT(ink, 10);
  }
}

// A width of 40 holds five 8-pixel glyphs, so the long name is cut to its first four characters
// plus '~'.
TEST(SheetLabelTest, LongNames_CutWithAMark) {
  std::string error;
  const std::optional<pc::raster::PcFont> font =
      LoadPcFont(kPcFontPath, error);
  ASSERT_TRUE(font) << error;
  SheetPage cut;
  cut.width = 40;
  cut.height = 16;
  cut.rgb.assign(40 * 16 * 3, 255);
  DrawLabel(cut, *font, "abcdefgh.cmp", 0, 0, 40);  // five glyphs fit
  SheetPage whole = cut;
  whole.rgb.assign(40 * 16 * 3, 255);
  DrawLabel(whole, *font, "abcd~", 0, 0, 40);
  EXPECT_TRUE(cut.rgb == whole.rgb);
}

// On a 400 x 400 page with 2 columns, 4 tiles fit, so 13 pictures fill pages 1 to 3 and put one
// tile on page 4. Pages are numbered s-1 to s-4, and the plain name s.png is not written.
TEST_F(SheetFileTest, MorePicturesThanAPageHolds_NumberedPages_LastPartlyFilled) {
  std::vector<std::string> arguments = {"sheet", "--page", "400x400", "--columns", "2",
                                        "-o", Path("out/s.png")};
  for (int i = 0; i < 13; ++i) {
    const std::string name = "p" + std::to_string(10 + i) + ".cmp";
    CopySample("vga.cmp", name);
    arguments.push_back(Path(name));
  }
  Write("p99.cmp", Bytes{0x01, 0x02});  // not a picture: reported, not on the sheet
  arguments.push_back(Path("p99.cmp"));
  std::filesystem::create_directory(dir_ / "out");
  // One bad input makes the exit status 1, yet the sheet of the 13 good ones is still written.
  const CliResult result = Run(arguments, 2);
  EXPECT_EQ(result.status, 1);
  // The two bytes 01 02, read low byte first, give TypeWord 0201h, which is 513.
  EXPECT_EQ(result.err, "trazconv: " + Path("p99.cmp") + ": not a picture (TypeWord 513, 0201h)\n");
  std::string error;
  const SheetLayout layout = *LayOutSheet({2, std::nullopt, 400, 400, true, 1}, error);
  ASSERT_EQ(layout.PerPage(), 4);
  for (int page = 1; page <= 4; ++page) {
    EXPECT_EQ(ReadRgb(Path("out/s-" + std::to_string(page) + ".png")).width, 400) << page;
  }
  EXPECT_FALSE(Exists("out/s.png"));
  EXPECT_FALSE(Exists("out/s-5.png"));
  // Page 4 holds one tile; the second place is blank paper.
  const RgbImage last = ReadRgb(Path("out/s-4.png"));
  const TilePlace second = PlaceOf(layout, 1);
  const Bytes blank = Region(last, second.x, second.y, layout.thumb_width, layout.thumb_height);
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t v) { return v == 255; }));
  const TilePlace first = PlaceOf(layout, 0);
  const Bytes tile = Region(last, first.x, first.y, layout.thumb_width, layout.thumb_height);
  EXPECT_FALSE(std::all_of(tile.begin(), tile.end(), [](std::uint8_t v) { return v == 255; }));
  // Run again: the pages exist, and nothing is done without --force.
  const CliResult again = Run(arguments);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "trazconv: " + Path("p99.cmp") + ": not a picture (TypeWord 513, 0201h)\n" +
                           "trazconv: sheet page " + Path("out/s-1.png") +
                           " exists (--force replaces it)\n");
}

// The inputs are given as b, c, a: "name" sorts them, "date" follows modification time and "given"
// keeps the command-line order. Each file is a different kind, so the tiles differ.
TEST_F(SheetFileTest, Orders_ByTable) {
  CopySample("vga.cmp", "a.cmp");
  CopySample("cga.cmp", "b.cmp");
  CopySample("ega.cmp", "c.cmp");
  // Modification times: c oldest, then a, then b.
  const struct timespec times[][2] = {{{100, 0}, {100, 0}}, {{300, 0}, {300, 0}},
                                      {{50, 0}, {50, 0}}};
  const char* names[] = {"a.cmp", "b.cmp", "c.cmp"};
  // utimensat sets both access and modification times from each pair.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(utimensat(AT_FDCWD, Path(names[i]).c_str(), times[i], 0), 0);
  for (const char* name : names) {
    // Each picture's own PNG is made once here and serves as the reference for its scaled tile.
    ASSERT_EQ(Run({"png", "-o", Path(std::string(name) + ".png"), Path(name)}).status, 0);
  }
  std::string error;
  const SheetLayout layout = *LayOutSheet({3, std::nullopt, 600, 300, true, 1}, error);
  struct Case {
    const char* order;
    std::vector<const char*> expected;
  };
  const Case cases[] = {{"name", {"a.cmp", "b.cmp", "c.cmp"}},
                        {"date", {"c.cmp", "a.cmp", "b.cmp"}},
                        {"given", {"b.cmp", "c.cmp", "a.cmp"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    const CliResult result = Run({"sheet", "--force", "--order", c.order, "--page", "600x300",
                                  "--columns", "3", "-o", Path("o.png"), Path("b.cmp"),
                                  Path("c.cmp"), Path("a.cmp")});
    ASSERT_EQ(result.status, 0) << result.err;
    const RgbImage sheet = ReadRgb(Path("o.png"));
    for (std::size_t i = 0; i < 3; ++i) {
      const TilePlace place = PlaceOf(layout, i);
      EXPECT_TRUE(Region(sheet, place.x, place.y, layout.thumb_width, layout.thumb_height) ==
                  ScaleByArea(FrameOf(ReadRgb(Path(std::string(c.expected[i]) + ".png"))),
                              layout.thumb_width, layout.thumb_height))
          << i;
    }
  }
}

// These are, in order: zero columns, a width that is not a number, an unknown page, an unknown
// order, columns, width and page all given, a page too small for a cell, --name given to sheet,
// and a sheet option given to png. All must exit 2.
TEST_F(SheetFileTest, UsageErrors_ExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"sheet", "--columns", "0", "x.cmp"},
      {"sheet", "--width", "abc", "x.cmp"},
      {"sheet", "--page", "b5", "x.cmp"},
      {"sheet", "--order", "size", "x.cmp"},
      {"sheet", "--columns", "3", "--width", "100", "--page", "a4", "x.cmp"},
      {"sheet", "--page", "100x100", "x.cmp"},
      {"sheet", "--name", "{stem}.png", "x.cmp"},
      {"png", "--columns", "3", "x.cmp"},
  };
  for (const auto& arguments : cases) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.status, 2) << ::testing::PrintToString(arguments) << result.err;
  }
}

}  // namespace
}  // namespace trazconv::testing
