// Contact sheets: many pictures as thumbnails in a grid on PNG pages, each
// with its file name in the PC font below it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/commands.h"
#include "convert/sheet_layout.h"
#include "convert/trazconv.h"
#include "platform/frontend/raster/psf_font.h"

namespace trazconv {

// The PC font of the names: the one Debian's console-data installs (under
// the GPL, so read at run time, never built in).
inline constexpr const char* kPcFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads a PSF font file of 8 x 16 glyphs, gzip-compressed or not. Nothing,
// with `error` naming the file and the cause, when it cannot be read (a
// FIFO or a device is refused) or is no such font.
std::optional<pc::raster::PcFont> LoadPcFont(const std::string& path, std::string& error);

// An input of a sheet, and why it failed when it failed before it started.
struct SheetInput {
  std::string path;
  std::optional<Outcome> failed;
};

// The default name of a sheet's file, and the page files of a sheet of
// several pages: "sheet.png" of 12 pages gives "sheet-01.png" .. "sheet-12.png".
inline constexpr const char* kDefaultSheetName = "contact-sheet.png";
std::string PageFileName(const std::string& output, std::size_t page, std::size_t pages);

// A page of the sheet: white, RGB.
struct SheetPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Draws `text` (code page 437 characters) in black with `font`, centred in
// the `width` pixels from `x`, its top at `y`, cut to what fits; a name cut
// short ends in '~'.
void DrawLabel(SheetPage& page, const pc::raster::PcFont& font, const std::string& text, int x,
               int y, int width);

// A host file name as code page 437 characters: UTF-8 characters that the
// code page has become theirs, others (and bytes that are not UTF-8) '?'.
std::string NameInCp437(const std::string& name);

// Runs `trazconv sheet`: the exit status (0, 1 some input failed, 130).
int RunSheet(const Settings& settings, const SheetOptions& options,
             std::vector<SheetInput> inputs, const std::optional<std::string>& output,
             const Console& console);

}  // namespace trazconv
