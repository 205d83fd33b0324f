/*
 * Turns a grid request into pixel geometry. LayOutSheet fixes the columns, thumbnail size, rows
 * and centred origin, and PlaceOf and PageCount derive each tile's page and corner from that
 * layout alone. ParsePageSize turns a --page text into pixel sides, given either directly or as a
 * paper size, an orientation and a resolution. Both ParsePageSize and LayOutSheet refuse a
 * computed page side wider than kMostPageSidePx; LayOutSheet checks only the width.
 */
#include "convert/sheet_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace trazconv {

namespace {

// Largest page side accepted: beyond any printer, and a bound on memory.
constexpr int kMostPageSidePx = 32768;
// Used when a paper size has no "@DPI".
constexpr int kDefaultDpi = 150;
constexpr int kMostDpi = 2400;

// Portrait sides in millimetres; "-landscape" swaps them after conversion.
struct Paper {
  const char* name;
  double width_mm;
  double height_mm;
};
constexpr std::array<Paper, 5> kPapers = {{
    {"a3", 297, 420},
    {"a4", 210, 297},
    {"a5", 148, 210},
    {"letter", 215.9, 279.4},
    {"legal", 215.9, 355.6},
}};
constexpr double kMillimetresPerInch = 25.4;

// The whole text must be a positive decimal int. Trailing characters ("12a"), signs, zero and
// values beyond int (which from_chars reports as out of range) all give nothing.
std::optional<int> Number(const std::string& text) {
  int value = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (code != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// Three quarters, rounded to the nearest pixel: 160 gives 120, and 161 gives 121.
int ThumbHeight(int width) { return (width * 3 + 2) / 4; }

// Cells of `cell` pixels with gaps between them that fit in `room`.
int CellsThatFit(int room, int cell) {
  // n cells need n * cell + (n - 1) * gap pixels, so n = (room + gap) / (cell + gap). Cells of 160
  // in 1208 pixels: 1224 / 176 = 6. A room too small gives 0.
  return std::max(0, (room + kSheetGapPx) / (cell + kSheetGapPx));
}

}  // namespace

std::optional<SheetLayout> LayOutSheet(const SheetRequest& request, std::string& error) {
  SheetLayout layout;
  // The room between the margins: 1240 pixels wide leave 1208.
  const int room_x = request.page_width - 2 * kSheetMarginPx;
  const int room_y = request.page_height - 2 * kSheetMarginPx;
  if (request.columns && request.thumb_width && request.page_given) {
    error = "--columns, --width and --page: give at most two, the third follows from them";
    return std::nullopt;
  }
  // Four columns of 200 give a page 32 + 800 + 48 = 880 wide.
  if (request.columns && request.thumb_width) {
    // The page is as wide as the grid; its height is the page's.
    layout.columns = *request.columns;
    layout.thumb_width = *request.thumb_width;
    layout.page_width =
        2 * kSheetMarginPx + layout.columns * layout.thumb_width + (layout.columns - 1) * kSheetGapPx;
  } else if (request.columns) {
    layout.columns = *request.columns;
    // The columns share the room: 6 columns in 1208 pixels are (1208 - 80) / 6 = 188 wide.
    layout.thumb_width = (room_x - (layout.columns - 1) * kSheetGapPx) / layout.columns;
    layout.page_width = request.page_width;
  } else {
    layout.thumb_width = request.thumb_width.value_or(kDefaultThumbWidthPx);
    // With the defaults, 6 columns of 160.
    layout.columns = CellsThatFit(room_x, layout.thumb_width);
    layout.page_width = request.page_width;
  }
  layout.page_height = request.page_height;
  layout.thumb_height = ThumbHeight(layout.thumb_width);
  // One line of text under a 120-pixel thumbnail gives 120 + 4 + 16 = 140.
  layout.cell_height = layout.thumb_height + kSheetLabelGapPx + request.label_lines * kSheetLineHeightPx;
  // A4's 1722 pixels of room hold (1722 + 16) / (140 + 16) = 11 rows, so 66 cells a page.
  layout.rows = CellsThatFit(room_y, layout.cell_height);
  // A thumbnail narrower than one glyph could show no character of its name.
  if (layout.columns < 1 || layout.thumb_width < kSheetGlyphWidthPx || layout.rows < 1) {
    error = "a page of " + std::to_string(request.page_width) + " x " +
            std::to_string(request.page_height) + " pixels cannot hold one thumbnail" +
            (layout.thumb_width > 0 ? " of " + std::to_string(layout.thumb_width) + " x " +
                                          std::to_string(layout.thumb_height)
                                    : std::string()) +
            " with its name";
    return std::nullopt;
  }
  if (layout.page_width > kMostPageSidePx) {
    error = "a page " + std::to_string(layout.page_width) + " pixels wide is too wide (at most " +
            std::to_string(kMostPageSidePx) + ")";
    return std::nullopt;
  }
  const int grid_width = layout.columns * layout.thumb_width + (layout.columns - 1) * kSheetGapPx;
  // Centres the grid: 6 columns of 160 are 1040 wide, so a 1240-pixel page starts them at 100.
  layout.origin_x = (layout.page_width - grid_width) / 2;
  layout.origin_y = kSheetMarginPx;
  return layout;
}

TilePlace PlaceOf(const SheetLayout& layout, std::size_t index) {
  const auto per_page = static_cast<std::size_t>(layout.PerPage());
  // With 66 cells a page, index 70 lies at page 1, place 4 on that page: row 0, column 4, at x =
  // 100 + 4 * 176 = 804, y = 16.
  const std::size_t on_page = index % per_page;
  TilePlace place;
  place.page = index / per_page;
  const int row = static_cast<int>(on_page / static_cast<std::size_t>(layout.columns));
  const int column = static_cast<int>(on_page % static_cast<std::size_t>(layout.columns));
  place.x = layout.origin_x + column * (layout.thumb_width + kSheetGapPx);
  place.y = layout.origin_y + row * (layout.cell_height + kSheetGapPx);
  return place;
}

std::size_t PageCount(const SheetLayout& layout, std::size_t count) {
  const auto per_page = static_cast<std::size_t>(layout.PerPage());
  // Rounds up: 66 tiles take 1 page and 67 take 2; no tiles still take 1.
  return std::max<std::size_t>(1, (count + per_page - 1) / per_page);
}

bool ParsePageSize(const std::string& text, int& width, int& height, std::string& error) {
  std::string lower = text;
  // Lowercased, so "A4" and "1240X1754" are accepted.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string usage = "\"" + text +
                            "\" is neither WIDTHxHEIGHT in pixels nor a paper size (a3, a4, a5, "
                            "letter, legal) with an optional -landscape and @DPI";
  // Only a text that starts with a digit and contains an 'x' is taken as pixels.
  if (const std::size_t x = lower.find('x'); x != std::string::npos && !lower.empty() &&
                                            std::isdigit(static_cast<unsigned char>(lower[0]))) {
    const std::optional<int> w = Number(lower.substr(0, x));
    const std::optional<int> h = Number(lower.substr(x + 1));
    if (!w || !h) {
      error = usage;
      return false;
    }
    if (*w > kMostPageSidePx || *h > kMostPageSidePx) {
      error = "\"" + text + "\": a page side is at most " + std::to_string(kMostPageSidePx) +
              " pixels";
      return false;
    }
    width = *w;
    height = *h;
    return true;
  }
  int dpi = kDefaultDpi;
  std::string name = lower;
  // "@DPI" is split off before "-landscape", so "a4-landscape@300" works, while "a4@300-landscape"
  // fails as a bad resolution.
  if (const std::size_t at = name.find('@'); at != std::string::npos) {
    const std::optional<int> given = Number(name.substr(at + 1));
    if (!given || *given > kMostDpi) {
      error = "\"" + text + "\": the resolution is 1 to " + std::to_string(kMostDpi) + " dpi";
      return false;
    }
    dpi = *given;
    name.resize(at);
  }
  bool landscape = false;
  if (name.ends_with("-landscape")) {
    landscape = true;
    name.resize(name.size() - std::string("-landscape").size());
  }
  for (const Paper& paper : kPapers) {
    if (name != paper.name) continue;
    // Rounded to the nearest pixel: A4 at 150 dpi gives 210 * 150 / 25.4 = 1240.2 → 1240 and
    // 1753.9 → 1754.
    width = static_cast<int>(paper.width_mm * dpi / kMillimetresPerInch + 0.5);
    height = static_cast<int>(paper.height_mm * dpi / kMillimetresPerInch + 0.5);
    if (landscape) std::swap(width, height);
    // A large paper at a high resolution can pass the limit: A3 at 2400 dpi is 39685 pixels high.
    if (width > kMostPageSidePx || height > kMostPageSidePx) {
      error = "\"" + text + "\": a page side is at most " + std::to_string(kMostPageSidePx) +
              " pixels";
      return false;
    }
    return true;
  }
  error = usage;
  return false;
}

}  // namespace trazconv
