/*
 * Makes contact-sheet pages. RunSheet lays out the grid, loads the PC font, surveys every input
 * (reporting and dropping those that fail), sorts the rest and checks every page file name before
 * any rendering. Then, page by page, worker threads make the thumbnails, each thread claiming the
 * next index from a shared atomic counter and writing only that index's slots. Once all threads
 * have joined, the calling thread pastes the thumbnails and their labels onto a white RGB page,
 * encodes the page as a PNG and writes it. A failed thumbnail is reported and leaves its cell
 * white. A stop request or a failed page write ends the run at once.
 */
#include "convert/sheet.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "convert/host_file.h"
#include "convert/output_file.h"
#include "convert/picture.h"
#include "convert/png_io.h"
#include "convert/progress.h"
#include "convert/thumbnail.h"
#include "platform/frontend/raster/key_rules.h"

namespace trazconv {

namespace {

namespace fs = std::filesystem;

// Every page starts as this value in all three channels of every pixel.
constexpr std::uint8_t kPaper = 255;  // the page's white
constexpr std::uint8_t kInk = 0;      // the names' black
constexpr char kCutMark = '~';
// Stands for any byte or character that NameInCp437 cannot map.
constexpr char kUnknownCharacter = '?';
// A console font of 512 glyphs with a Unicode table is some 40 KiB.
constexpr std::size_t kMostFontBytes = std::size_t{1} << 20;

// A picture that will be on the sheet.
struct Entry {
  // Kept as given, so the picture is read again from it when its thumbnail is made.
  std::string path;
  std::string kind;        // as shown on the machine
  // Nanoseconds since the epoch. It stays 0 when stat fails, so such an entry sorts first by date.
  std::int64_t mtime_ns = 0;
};

// Reads `path` as a picture of `machine`; false with `outcome` the failure.
bool Survey(const Settings& settings, const std::string& path, Entry& entry, Outcome& outcome) {
  std::string reason;
  // InputKind fills entry.kind, or sets `reason` when the file is no picture this machine shows.
  if (!InputKind(settings, path, entry.kind, reason)) {
    outcome = Failure(path, reason);
    return false;
  }
  // A failed stat is no failure of the input: the entry keeps a time of 0.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    // For example, 2 seconds and 5 nanoseconds give 2000000005.
    entry.mtime_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                     status.st_mtim.tv_nsec;
  }
  entry.path = path;
  return true;
}

// The last component of the path. It is used both for sorting and for the label.
std::string FileNameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

// The thumbnail of `path` as the machine shows it; false with `reason` set.
bool MakeThumbnail(const Settings& settings, const SheetLayout& layout, const std::string& path,
                   std::vector<std::uint8_t>& rgb, std::string& reason) {
  PictureFile file;
  // The file is read afresh, so a file changed since Survey is judged again; hence the check that
  // it still has a type.
  if (!ReadPictureFile(path, file, reason)) return false;
  if (!file.type) {
    reason = "not a picture any more";
    return false;
  }
  // Empty, with `reason` set, when this machine cannot show the picture's type.
  const std::optional<zorivan::AdapterKind> kind = KindOn(*file.type, settings.machine, reason);
  if (!kind) return false;
  const Rendered rendered = RenderPicture(DecodePicture(file, *kind), settings.machine);
  // Blit later copies exactly thumb_width x thumb_height pixels from this buffer.
  rgb = ScaleByArea(rendered.frame, layout.thumb_width, layout.thumb_height);
  return true;
}

// Copies one row at a time with no clipping, so the rectangle must lie inside the page and `rgb`
// must hold width * height * 3 bytes. For a picture 160 wide, row 2 starts at byte 960.
void Blit(SheetPage& page, const std::vector<std::uint8_t>& rgb, int x, int y, int width,
          int height) {
  for (int row = 0; row < height; ++row) {
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(row) * width * 3, width * 3,
                page.rgb.begin() + (static_cast<std::ptrdiff_t>(y + row) * page.width + x) * 3);
  }
}

}  // namespace

std::optional<pc::raster::PcFont> LoadPcFont(const std::string& path, std::string& error) {
  const std::string name = "font \"" + path + "\"";
  std::uint64_t size_bytes = 0;
  // On failure, the message from OpenRegularFile is kept and prefixed with the font's name.
  const int fd = OpenRegularFile(path, size_bytes, error);
  if (fd < 0) {
    error = name + ": " + error;
    return std::nullopt;
  }
  // zlib reads a file that is not compressed as it is.
  gzFile file = gzdopen(fd, "rb");
  // gzdopen failed, so the descriptor is still open and is closed here; after a success, gzclose
  // closes it.
  if (file == nullptr) {
    close(fd);
    error = name + ": cannot be read";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  constexpr unsigned kChunkBytes = 65536;
  int got = 0;
  // Each pass grows `bytes` by one 64 KiB chunk and trims it back to what gzread gave. The loop
  // ends at end of data (0), on an error (negative), or once more than kMostFontBytes have been
  // gathered, so an oversized stream is cut off after at most one chunk beyond the limit.
  do {
    const std::size_t before = bytes.size();
    bytes.resize(before + kChunkBytes);
    got = gzread(file, bytes.data() + before, kChunkBytes);
    bytes.resize(before + static_cast<std::size_t>(std::max(got, 0)));
  } while (got > 0 && bytes.size() <= kMostFontBytes);
  gzclose(file);
  // A read error is reported before the size check, because a negative `got` means the data may be
  // incomplete.
  if (got < 0) {
    error = name + ": not a readable gzip file";
    return std::nullopt;
  }
  if (bytes.size() > kMostFontBytes) {
    error = name + ": too large for a console font";
    return std::nullopt;
  }
  // The parser's own message is also prefixed with the font's name.
  std::optional<pc::raster::PcFont> font = pc::raster::ParsePsf(bytes, error);
  if (!font) error = name + ": " + error;
  return font;
}

std::string PageFileName(const std::string& output, std::size_t page, std::size_t pages) {
  // A single page keeps the name exactly as given.
  if (pages <= 1) return output;
  std::string number = std::to_string(page + 1);
  const std::size_t digits = std::to_string(pages).size();
  // Pads with zeros to the width of the page count: page 0 of 12 gives "01", and page 11 of 100
  // gives "012".
  number.insert(0, digits - number.size(), '0');
  const FileName parts = NameParts(output);
  // The output with its file name cut off, keeping any trailing separator: "out/sheet.png" gives
  // "out/", which then leads "out/sheet-01.png".
  const std::string directory = output.substr(0, output.size() - fs::path(output).filename().string().size());
  return directory + std::string(parts.stem) + "-" + number + std::string(parts.extension);
}

std::string NameInCp437(const std::string& name) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // The sequence length follows from the lead byte: below 0x80 one byte, 0xE0 to 0xEF three,
    // 0xF0 and above four, and any other byte two.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0x80) {
      // Control characters and DEL become '?'.
      out += lead >= 0x20 && lead != 0x7F ? static_cast<char>(lead) : kUnknownCharacter;
      ++i;
      continue;
    }
    // A sequence that runs past the end or fails IsUtf8 costs one '?', and the scan goes on at the
    // very next byte.
    if (i + length > name.size() || !IsUtf8(name.substr(i, length))) {
      out += kUnknownCharacter;
      ++i;
      continue;
    }
    // The lead byte's payload bits come first, then 6 bits from each continuation byte. For "é"
    // (C3 A9): 0x03 << 6 | 0x29 = 0xE9.
    char32_t code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3Fu);
    }
    // Empty when code page 437 has no character for the code point.
    const std::optional<std::uint8_t> character = pc::raster::UnicodeToCp437(code);
    out += character ? static_cast<char>(*character) : kUnknownCharacter;
    i += length;
  }
  return out;
}

void DrawLabel(SheetPage& page, const pc::raster::PcFont& font, const std::string& text, int x,
               int y, int width) {
  // Whole glyphs that fit: 160 pixels hold 20.
  const std::size_t fits = static_cast<std::size_t>(width / pc::raster::kGlyphWidth);
  std::string shown = text;
  if (shown.size() > fits) {
    shown.resize(fits);
    // A text longer than that keeps its first fits - 1 characters plus '~'; a 22-character name in
    // 160 pixels becomes 19 characters and '~'.
    if (!shown.empty()) shown.back() = kCutMark;
  }
  // Centred in the cell: 5 characters in 160 pixels start at x + 60.
  const int left = x + (width - static_cast<int>(shown.size()) * pc::raster::kGlyphWidth) / 2;
  for (std::size_t c = 0; c < shown.size(); ++c) {
    // Each byte of the text indexes the glyph table directly, as a code page 437 character.
    const auto& glyph = font.glyphs[static_cast<unsigned char>(shown[c])];
    for (int row = 0; row < pc::raster::kGlyphHeight; ++row) {
      const int py = y + row;
      // Rows and columns outside the page are skipped pixel by pixel, so a label at the edge is
      // cut, not written out of bounds.
      if (py < 0 || py >= page.height) continue;
      for (int bit = 0; bit < pc::raster::kGlyphWidth; ++bit) {
        // The top bit of each glyph row is its leftmost pixel.
        if ((glyph[static_cast<std::size_t>(row)] & (0x80u >> bit)) == 0) continue;
        const int px = left + static_cast<int>(c) * pc::raster::kGlyphWidth + bit;
        if (px < 0 || px >= page.width) continue;
        std::uint8_t* pixel = page.rgb.data() + (static_cast<std::size_t>(py) * page.width + px) * 3;
        pixel[0] = pixel[1] = pixel[2] = kInk;
      }
    }
  }
}

int RunSheet(const Settings& settings, const SheetOptions& options,
             std::vector<SheetInput> inputs, const std::optional<std::string>& output,
             const Console& console) {
  constexpr int kExitOk = 0;
  constexpr int kExitFailed = 1;
  constexpr int kExitInterrupted = 130;
  auto report = [&](const Outcome& outcome) {
    std::fputs(outcome.err.c_str(), console.err);
    std::fflush(console.err);
  };

  std::string error;
  SheetRequest grid = options.grid;
  // Set before the layout, so the cell height leaves room for the kind line.
  grid.label_lines = options.kinds ? 2 : 1;
  const std::optional<SheetLayout> layout = LayOutSheet(grid, error);
  if (!layout) {
    std::fprintf(console.err, "trazconv: %s\n", error.c_str());
    return kExitFailed;
  }
  // An empty --font means the installed PC font.
  const std::string font_path =
      options.font_path.empty() ? kPcFontPath : options.font_path;
  const std::optional<pc::raster::PcFont> font = LoadPcFont(font_path, error);
  if (!font) {
    std::fprintf(console.err,
                 "trazconv: the names need the PC font: %s (Debian's console-data installs it; "
                 "--font names another PSF font of 8 x 16)\n",
                 error.c_str());
    return kExitFailed;
  }

  // Which inputs are pictures this machine shows, in input order.
  bool any_failed = false;
  std::vector<Entry> entries;
  // Inputs that failed earlier, or fail here, are reported at once in input order. They count
  // towards the exit status but get no cell.
  for (const SheetInput& input : inputs) {
    Entry entry;
    Outcome failure;
    if (input.failed) {
      failure = *input.failed;
    } else if (Survey(settings, input.path, entry, failure)) {
      entries.push_back(std::move(entry));
      continue;
    }
    report(failure);
    any_failed = true;
  }
  if (entries.empty()) {
    std::fputs("trazconv: no pictures for the sheet\n", console.err);
    return kExitFailed;
  }
  switch (options.order) {
    case SheetOrder::kName:
      // stable_sort keeps equal keys in input order. Equal file names are ordered by their full
      // paths.
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const std::string name_a = FileNameOf(a.path);
        const std::string name_b = FileNameOf(b.path);
        return name_a != name_b ? name_a < name_b : a.path < b.path;
      });
      break;
    case SheetOrder::kDate:
      // Files with the same time are ordered by file name, and stay in input order when those are
      // equal too.
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns
                                        : FileNameOf(a.path) < FileNameOf(b.path);
      });
      break;
    case SheetOrder::kGiven:
      break;
  }

  // The page files, all checked before any work.
  std::string base = output.value_or(kDefaultSheetName);
  // A base that ends in '/' or names an existing directory gets the default file name inside it.
  if (struct stat status {}; base.ends_with('/') ||
                             (stat(base.c_str(), &status) == 0 && S_ISDIR(status.st_mode))) {
    base = (fs::path(base) / kDefaultSheetName).string();
  }
  // At least one page, even for one entry.
  const std::size_t pages = PageCount(*layout, entries.size());
  if (!settings.output.force) {
    for (std::size_t page = 0; page < pages; ++page) {
      const std::string name = PageFileName(base, page, pages);
      // lstat also counts a dangling symbolic link as existing. Every name is checked before
      // rendering, so no page is written when any one clashes.
      if (struct stat status {}; lstat(name.c_str(), &status) == 0) {
        std::fprintf(console.err, "trazconv: sheet page %s exists (--force replaces it)\n",
                     name.c_str());
        return kExitFailed;
      }
    }
  }

  ProgressBar bar(console.err, console.err_is_terminal, entries.size());
  const auto per_page = static_cast<std::size_t>(layout->PerPage());
  std::size_t done = 0;
  for (std::size_t page = 0; page < pages; ++page) {
    const std::size_t first = page * per_page;
    // The last page takes what is left: 70 entries at 66 a page give 4 on page 1.
    const std::size_t count = std::min(per_page, entries.size() - first);
    // The page's thumbnails, on all cores.
    std::vector<std::vector<std::uint8_t>> thumbnails(count);
    std::vector<std::string> reasons(count);
    std::vector<char> made(count, 0);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    auto work = [&] {
      for (;;) {
        // The stop flag is checked before each claim, so a stop leaves the remaining thumbnails
        // unmade.
        if (console.stop != nullptr && console.stop->load()) return;
        const std::size_t i = next++;
        if (i >= count) return;
        // Each index is claimed by exactly one thread, so `made`, `thumbnails` and `reasons` need
        // no lock.
        made[i] = MakeThumbnail(settings, *layout, entries[first + i].path, thumbnails[i],
                                reasons[i]);
        ++finished;
      }
    };
    {
      // At least one worker, and no more than console.threads or the page's thumbnails. The
      // calling thread is one of them, so it starts workers - 1 threads.
      const unsigned workers = std::max(1u, std::min<unsigned>(console.threads,
                                                               static_cast<unsigned>(count)));
      // The jthreads join as the block ends, so every slot is filled before the page is drawn.
      std::vector<std::jthread> threads;
      for (unsigned t = 1; t < workers; ++t) threads.emplace_back(work);
      work();
    }
    // Nothing of this page or any later one is written: a stop during page 0 of 3 reports 3 of 3.
    if (console.stop != nullptr && console.stop->load()) {
      bar.Clear();
      std::fprintf(console.err, "trazconv: interrupted: %zu of %zu pages not written\n",
                   pages - page, pages);
      return kExitInterrupted;
    }

    SheetPage sheet;
    sheet.width = layout->page_width;
    sheet.height = layout->page_height;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, kPaper);
    for (std::size_t i = 0; i < count; ++i) {
      const Entry& entry = entries[first + i];
      // The bar is cleared before the message, and the cell stays white.
      if (!made[i]) {
        bar.Clear();
        report(Failure(entry.path, reasons[i]));
        any_failed = true;
        continue;
      }
      // The overall index gives the cell's position on this page.
      const TilePlace place = PlaceOf(*layout, first + i);
      Blit(sheet, thumbnails[i], place.x, place.y, layout->thumb_width, layout->thumb_height);
      const int text_y = place.y + layout->thumb_height + kSheetLabelGapPx;
      DrawLabel(sheet, *font, NameInCp437(FileNameOf(entry.path)), place.x, text_y,
                layout->thumb_width);
      if (options.kinds) {
        DrawLabel(sheet, *font, entry.kind, place.x, text_y + kSheetLineHeightPx,
                  layout->thumb_width);
      }
    }
    // Counts failed thumbnails too, so the bar ends at the total.
    done += count;
    std::vector<std::uint8_t> png;
    const std::string name = PageFileName(base, page, pages);
    if (!EncodeRgbPng(sheet.width, sheet.height, sheet.rgb, png) ||
        WriteOutputFile(name, png, settings.output, error) != WriteStatus::kWritten) {
      bar.Clear();
      // EncodeRgbPng leaves `error` empty, so the message names libpng.
      if (error.empty()) error = "libpng could not encode the page";
      std::fprintf(console.err, "trazconv: sheet page %s: %s\n", name.c_str(), error.c_str());
      return kExitFailed;
    }
    // The bar is redrawn only after its page is written.
    bar.Draw(done);
  }
  bar.Clear();
  // Any input that failed, however early, makes the exit status 1.
  return any_failed ? kExitFailed : kExitOk;
}

}  // namespace trazconv
