// Picture drawing through libchafa.
#include "platform/frontend/terminal/picture_painter.h"

#include <chafa.h>

#include <algorithm>
#include <memory>

namespace pc::terminal {
namespace {

struct CanvasConfigDeleter {
  void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct CanvasDeleter {
  void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct SymbolMapDeleter {
  void operator()(ChafaSymbolMap* map) const { chafa_symbol_map_unref(map); }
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

}  // namespace

PicturePlacement FitPicture(int aspect_x, int aspect_y, const PictureArea& area) {
  aspect_x = std::max(aspect_x, 1);
  aspect_y = std::max(aspect_y, 1);
  const long long width_px = static_cast<long long>(std::max(area.columns, 1)) * std::max(area.cell_width_px, 1);
  const long long height_px = static_cast<long long>(std::max(area.rows, 1)) * std::max(area.cell_height_px, 1);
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
  const PicturePlacement placement = FitPicture(frame.aspect_x, frame.aspect_y, area);

  std::unique_ptr<ChafaCanvasConfig, CanvasConfigDeleter> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), placement.columns, placement.rows);
  chafa_canvas_config_set_cell_geometry(config.get(), std::max(area.cell_width_px, 1), std::max(area.cell_height_px, 1));
  std::unique_ptr<ChafaSymbolMap, SymbolMapDeleter> symbols;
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
      chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_canvas_mode(config.get(), colours == ColourMode::kTrueColour
                                                            ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                            : CHAFA_CANVAS_MODE_INDEXED_16);
      // Block elements are in every terminal font; the pictures are line
      // plots in two colours, which blocks and quadrants render cleanly.
      symbols.reset(chafa_symbol_map_new());
      chafa_symbol_map_add_by_tags(symbols.get(), static_cast<ChafaSymbolTags>(
                                                      CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                                      CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
      chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
      chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
      break;
  }

  std::unique_ptr<ChafaCanvas, CanvasDeleter> canvas(chafa_canvas_new(config.get()));
  if (!canvas) return {};
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, frame.rgb.data(), frame.width, frame.height,
                               frame.width * 3);
  GString* printed = chafa_canvas_print(canvas.get(), AllProtocolsTermInfo());
  if (printed == nullptr) return {};

  std::string out;
  if (protocol == PictureProtocol::kSymbols) {
    // chafa separates symbol rows with line feeds; place each row instead,
    // so that the picture starts at its column and nothing scrolls.
    std::string_view text(printed->str, printed->len);
    int row = 0;
    while (!text.empty() && row < placement.rows) {
      std::size_t end = text.find('\n');
      out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(placement.column + 1) + 'H';
      out += text.substr(0, end);
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
      ++row;
    }
    out += "\x1b[0m";
  } else {
    out += "\x1b[1;" + std::to_string(placement.column + 1) + 'H';
    out.append(printed->str, printed->len);
  }
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace pc::terminal
