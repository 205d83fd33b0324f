// The geometry of a contact sheet: a grid of thumbnails of the screen's 4:3,
// each with one or two lines of text below it, on pages of a fixed size.
//
//   SheetRequest request;            // 6 columns of 160 x 120 on A4 at 150 dpi
//   std::string error;
//   std::optional<SheetLayout> layout = LayOutSheet(request, error);
//   TilePlace place = PlaceOf(*layout, 70);   // page 1 (from 0), row 0, column 4
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace trazconv {

// Pixels of the page margin and of the gaps between cells.
inline constexpr int kSheetMarginPx = 16;
inline constexpr int kSheetGapPx = 16;
// A line of text below a thumbnail: a glyph of the PC font and a little air.
inline constexpr int kSheetGlyphWidthPx = 8;
inline constexpr int kSheetLineHeightPx = 16;
inline constexpr int kSheetLabelGapPx = 4;

// What the command line asks of the grid. Of columns, thumbnail width and
// page width, any two decide the third; with fewer, the defaults fill in
// (the page first, then the width).
struct SheetRequest {
  std::optional<int> columns;      // --columns
  std::optional<int> thumb_width;  // --width, pixels
  int page_width = 1240;           // --page: A4 at 150 dpi by default
  int page_height = 1754;
  bool page_given = false;         // whether --page was given
  int label_lines = 1;             // the name, and the kind with --kinds
};

// The default thumbnail width when neither it nor the columns are given.
inline constexpr int kDefaultThumbWidthPx = 160;

// Where everything lies on a page.
struct SheetLayout {
  int page_width = 0;
  int page_height = 0;
  int columns = 0;
  int rows = 0;         // on a full page
  int thumb_width = 0;
  int thumb_height = 0; // thumb_width * 3 / 4, rounded
  int cell_height = 0;  // thumbnail and its lines of text
  int origin_x = 0;     // left edge of the first column (the grid is centred)
  int origin_y = 0;     // top edge of the first row
  int PerPage() const { return columns * rows; }
};

// A tile's page (from 0) and the top left corner of its thumbnail.
struct TilePlace {
  std::size_t page = 0;
  int x = 0;
  int y = 0;
};

// The layout of `request`; nothing, with `error` set, when a page cannot
// hold one cell, or the three of columns, width and page are all given and
// disagree.
std::optional<SheetLayout> LayOutSheet(const SheetRequest& request, std::string& error);

// Where tile `index` (from 0, in sheet order) lies.
TilePlace PlaceOf(const SheetLayout& layout, std::size_t index);

// Pages that `count` tiles take (at least one).
std::size_t PageCount(const SheetLayout& layout, std::size_t count);

// A page size from --page: "WIDTHxHEIGHT" in pixels, or a paper size (a3,
// a4, a5, letter, legal) with an optional "@DPI" (default 150) and
// "-landscape" after the name ("a4-landscape@300"). False with `error` set.
bool ParsePageSize(const std::string& text, int& width, int& height, std::string& error);

}  // namespace trazconv

namespace trazconv {

// The order of the pictures on a sheet.
enum class SheetOrder {
  kName,   // by file name, then by path
  kDate,   // by modification time, oldest first, then by name
  kGiven,  // as the arguments give them (a directory's files in name order)
};

// What the command line asks of a contact sheet.
struct SheetOptions {
  SheetRequest grid;
  SheetOrder order = SheetOrder::kName;
  bool kinds = false;     // a second line with the picture's kind
  std::string font_path;  // the PSF font of the names; empty: the installed PC font
};

}  // namespace trazconv
