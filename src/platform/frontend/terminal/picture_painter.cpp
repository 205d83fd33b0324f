// Picture drawing through libchafa.
#include "platform/frontend/terminal/picture_painter.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace pc::terminal {
namespace {

constexpr int kSmallestImagePx = 6;

struct CanvasConfigDeleter {
  void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct CanvasDeleter {
  void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct TermInfoDeleter {
  void operator()(ChafaTermInfo* info) const { chafa_term_info_unref(info); }
};

// Sequences for every protocol, whatever the environment says: the choice of
// protocol is made by the caller from what the terminal answered.
ChafaTermInfo* AllProtocolsTermInfo() {
  static std::unique_ptr<ChafaTermInfo, TermInfoDeleter> info(
      chafa_term_db_get_fallback_info(chafa_term_db_get_default()));
  return info.get();
}

using Rgb = std::array<std::uint8_t, 3>;

Rgb PixelAt(const Frame& frame, std::size_t index) {
  const std::uint8_t* p = frame.rgb.data() + index * 3;
  return {p[0], p[1], p[2]};
}

// The pictures are line plots in two colours. The background is the colour
// most of a sparse sample shows; the ink is the first other colour found.
std::pair<Rgb, Rgb> PlotColours(const Frame& frame) {
  const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
  constexpr std::size_t kStride = 97;  // a prime, so the sample crosses lines and columns
  Rgb first = PixelAt(frame, 0);
  Rgb other = first;
  std::size_t first_count = 0;
  std::size_t samples = 0;
  for (std::size_t i = 0; i < pixels; i += kStride, ++samples) {
    const Rgb pixel = PixelAt(frame, i);
    if (pixel == first) {
      ++first_count;
    } else if (other == first) {
      other = pixel;
    }
  }
  if (first_count * 2 >= samples) return {first, other};
  return {other, first};
}

// The quadrant symbols by the four pixels they ink: top-left 1, top-right 2,
// bottom-left 4, bottom-right 8.
constexpr std::array<const char*, 16> kQuadrants = {
    " ", "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588"};

int NearestPcColour(const Rgb& rgb, int count) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < count; ++i) {
    const Rgb pc = PcColour(i);
    long distance = 0;
    for (int c = 0; c < 3; ++c) distance += (long{rgb[c]} - pc[c]) * (long{rgb[c]} - pc[c]);
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::string ColoursSgr(const Rgb& ink, const Rgb& background, ColourMode colours) {
  if (colours == ColourMode::kTrueColour) {
    return "\x1b[0;38;2;" + std::to_string(ink[0]) + ';' + std::to_string(ink[1]) + ';' +
           std::to_string(ink[2]) + ";48;2;" + std::to_string(background[0]) + ';' +
           std::to_string(background[1]) + ';' + std::to_string(background[2]) + 'm';
  }
  // A text attribute: any of the sixteen colours in front, the eight dark
  // ones behind.
  const int attribute = NearestPcColour(ink, 16) | (NearestPcColour(background, 8) << 4);
  return AttributeSgr(static_cast<std::uint8_t>(attribute), colours);
}

// Draws the frame as quadrant symbols, two by two pixels a cell. A pixel of
// the reduced picture is inked when any pixel of its block is: a plain scale
// would average a one-pixel line into its background and lose it, since a
// cell covers eight or more pixels each way.
std::string DrawQuadrants(const Frame& frame, const PicturePlacement& placement,
                          ColourMode colours) {
  // Plain variables rather than a structured binding: the lambda below
  // captures the background, which C++20 compilers before clang 16 refuse
  // for a binding.
  const std::pair<Rgb, Rgb> colours_of_plot = PlotColours(frame);
  const Rgb background = colours_of_plot.first;
  const Rgb ink = colours_of_plot.second;
  const int width = placement.columns * 2;
  const int height = placement.rows * 2;
  auto inked = [&](int x, int y) {
    const int y0 = y * frame.height / height;
    const int y1 = std::max(y0 + 1, (y + 1) * frame.height / height);
    const int x0 = x * frame.width / width;
    const int x1 = std::max(x0 + 1, (x + 1) * frame.width / width);
    for (int sy = y0; sy < y1; ++sy) {
      for (int sx = x0; sx < x1; ++sx) {
        if (PixelAt(frame, static_cast<std::size_t>(sy) * frame.width + sx) != background) return true;
      }
    }
    return false;
  };
  std::string out;
  const std::string sgr = ColoursSgr(ink, background, colours);
  for (int row = 0; row < placement.rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(placement.column + 1) + 'H';
    out += sgr;
    for (int column = 0; column < placement.columns; ++column) {
      const int x = column * 2;
      const int y = row * 2;
      const int pattern = (inked(x, y) ? 1 : 0) | (inked(x + 1, y) ? 2 : 0) |
                          (inked(x, y + 1) ? 4 : 0) | (inked(x + 1, y + 1) ? 8 : 0);
      out += kQuadrants[static_cast<std::size_t>(pattern)];
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace

PictureArea BoundedArea(PictureArea area, PictureProtocol protocol) {
  area.columns = std::clamp(area.columns, 1, kMaxPictureColumns);
  area.rows = std::clamp(area.rows, 1, kMaxPictureRows);
  area.cell_width_px = std::clamp(area.cell_width_px, 1, kMaxCellWidthPx);
  area.cell_height_px = std::clamp(area.cell_height_px, 1, kMaxCellHeightPx);
  if (protocol == PictureProtocol::kSixels) {
    // A sixel image is drawn pixel for pixel: its size is the picture's.
    auto bound = [](int limit_px, int max_px) { return limit_px > 0 ? std::min(limit_px, max_px) : max_px; };
    area.max_width_px = bound(area.max_width_px, kMaxPictureWidthPx);
    area.max_height_px = bound(area.max_height_px, kMaxPictureHeightPx);
  }
  return area;
}

PicturePlacement FitPicture(int aspect_x, int aspect_y, const PictureArea& area) {
  aspect_x = std::max(aspect_x, 1);
  aspect_y = std::max(aspect_y, 1);
  const long long cell_width_px = std::max(area.cell_width_px, 1);
  const long long cell_height_px = std::max(area.cell_height_px, 1);
  long long width_px = static_cast<long long>(std::max(area.columns, 1)) * cell_width_px;
  long long height_px = static_cast<long long>(std::max(area.rows, 1)) * cell_height_px;
  // An image is as large as the cells it covers: within a pixel limit it
  // covers only the whole cells that fit.
  if (area.max_width_px > 0)
    width_px = std::min(width_px, area.max_width_px / cell_width_px * cell_width_px);
  if (area.max_height_px > 0)
    height_px = std::min(height_px, area.max_height_px / cell_height_px * cell_height_px);
  width_px = std::max(width_px, cell_width_px);
  height_px = std::max(height_px, cell_height_px);
  long long fit_width_px = width_px;
  long long fit_height_px = width_px * aspect_y / aspect_x;
  if (fit_height_px > height_px) {
    fit_height_px = height_px;
    fit_width_px = height_px * aspect_x / aspect_y;
  }
  PicturePlacement placement;
  placement.columns = std::clamp(static_cast<int>((fit_width_px + area.cell_width_px / 2) / std::max(area.cell_width_px, 1)), 1,
                                 std::max(area.columns, 1));
  placement.rows = std::clamp(static_cast<int>((fit_height_px + area.cell_height_px / 2) / std::max(area.cell_height_px, 1)), 1,
                              std::max(area.rows, 1));
  placement.column = (std::max(area.columns, 1) - placement.columns) / 2;
  return placement;
}

std::string DrawPicture(const Frame& frame, PictureProtocol protocol, const PictureArea& area, ColourMode colours) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3) {
    return {};
  }
  const PictureArea bounded = BoundedArea(area, protocol);
  PicturePlacement placement = FitPicture(frame.aspect_x, frame.aspect_y, bounded);
  placement.column = (std::max(area.columns, placement.columns) - placement.columns) / 2;  // centred in the whole width
  if (protocol == PictureProtocol::kSymbols) return DrawQuadrants(frame, placement, colours);

  // The image's pixels are its cells' pixels, but for a kitty image, which
  // the terminal scales over its cells.
  int cell_width_px = bounded.cell_width_px;
  int cell_height_px = bounded.cell_height_px;
  if (protocol == PictureProtocol::kKitty) {
    cell_width_px = std::clamp(kMaxKittyWidthPx / placement.columns, 1, cell_width_px);
    cell_height_px = std::clamp(kMaxKittyHeightPx / placement.rows, 1, cell_height_px);
  }
  // An image under one sixel band (six pixels) either way makes libchafa
  // divide by zero; so small a picture is drawn in symbols.
  if (placement.columns * cell_width_px < kSmallestImagePx || placement.rows * cell_height_px < kSmallestImagePx)
    return DrawQuadrants(frame, placement, colours);
  std::unique_ptr<ChafaCanvasConfig, CanvasConfigDeleter> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), placement.columns, placement.rows);
  chafa_canvas_config_set_cell_geometry(config.get(), cell_width_px, cell_height_px);
  switch (protocol) {
    case PictureProtocol::kSixels:
      chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SIXELS);
      chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
      break;
    case PictureProtocol::kKitty:
      chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_KITTY);
      chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
      break;
    case PictureProtocol::kSymbols:
      return {};  // drawn above
  }

  std::unique_ptr<ChafaCanvas, CanvasDeleter> canvas(chafa_canvas_new(config.get()));
  if (!canvas) return {};
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width,
                               frame.height, frame.width * 3);
  GString* printed = chafa_canvas_print(canvas.get(), AllProtocolsTermInfo());
  if (printed == nullptr) return {};

  std::string out = "\x1b[1;" + std::to_string(placement.column + 1) + 'H';
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace pc::terminal
