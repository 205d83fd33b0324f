/*
 * Builds the fixed list of sample files in memory and writes them to disk. Each picture is drawn
 * on a fresh Canvas by DrawPlot. Raw stores the canvas bytes as the file, while Compressed stores
 * the encoder's output behind a TypeWord equal to the layout's picture size. Both keep the canvas
 * bytes as the picture the file shows. WriteSampleSet builds the whole list again and writes every
 * entry under the given directory.
 */
#include "picture_maker/sample_set.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include "picture/picture_encoder.h"
#include "picture_maker/canvas.h"
#include "picture_maker/plot.h"

namespace picture_maker {

namespace {

constexpr int kEnvironLines = 11;
constexpr int kMoviePhaseStepDegrees = 30;

// The compressed file's TypeWord of each layout: its picture size.
std::uint16_t TypeWordOf(Layout layout) {
  // All four picture sizes fit in 16 bits; the largest is 38559.
  return static_cast<std::uint16_t>(FactsOf(layout).picture_bytes);
}

SampleFile Raw(std::string path, Layout layout, const PlotOptions& options) {
  Canvas canvas(layout);
  DrawPlot(canvas, options);
  // In a raw file the file bytes and the picture are the same buffer contents.
  return {std::move(path), canvas.bytes(), canvas.bytes()};
}

SampleFile Compressed(std::string path, Layout layout, const PlotOptions& options) {
  Canvas canvas(layout);
  DrawPlot(canvas, options);
  std::optional<std::vector<std::uint8_t>> encoded =
      zorivan::EncodeCompressed(canvas.bytes(), TypeWordOf(layout));
  // A failure stops the program, so MakeSampleSet never returns a set that is missing a compressed
  // file.
  if (!encoded) {
    // Plots stay on screen, and the last byte of every picture lies off it.
    std::fprintf(stderr, "picture_maker: a plot reached the last byte of its picture\n");
    std::abort();
  }
  return {std::move(path), std::move(*encoded), canvas.bytes()};
}

}  // namespace

std::vector<std::uint8_t> EnvironPar(const std::string& screen_type, int foreground,
                                     int background) {
  std::string text;
  // Example: ("vga", 14, 1) gives "vga", two empty lines, "14", "1" and then six empty lines, each
  // ended by CR LF, eleven line ends in all. No terminating zero byte is stored.
  for (int line = 1; line <= kEnvironLines; ++line) {
    if (line == 1) text += screen_type;
    if (line == 4) text += std::to_string(foreground);
    if (line == 5) text += std::to_string(background);
    text += "\r\n";
  }
  return {text.begin(), text.end()};
}

std::vector<SampleFile> MakeSampleSet() {
  using enum Curve;
  std::vector<SampleFile> files;
  // A VGA machine: yellow plots on blue.
  files.push_back({"environ.par", EnvironPar("vga", 14, 1), {}});
  files.push_back(Raw("vga.pic", Layout::kVga, {{kSine, kParabola, kTriangle}, 0}));
  files.push_back(Compressed("vga.cmp", Layout::kVga, {{kSine, kTriangle}, 90}));
  files.push_back(Raw("ega.pic", Layout::kEga, {{kSine, kParabola}, 0}));
  files.push_back(Compressed("ega.cmp", Layout::kEga, {{kTriangle, kParabola}, 45}));
  files.push_back(Raw("cga.pic", Layout::kCga, {{kParabola, kSine}, 0}));
  files.push_back(Compressed("cga.cmp", Layout::kCga, {{kTriangle}, 0}));
  // Hercules pictures share their size with EGA ones and only look right on
  // a Hercules machine, so they come with a parameter file of their own.
  files.push_back({"hercules/environ.par", EnvironPar("hercules", 15, 0), {}});
  files.push_back(Raw("hercules/herc.pic", Layout::kHercules, {{kSine, kParabola}, 0}));
  files.push_back(Compressed("hercules/herc.cmp", Layout::kHercules, {{kTriangle, kSine}, 180}));
  // Frames 1 to 12 take the phases 0, 30, ..., 330, so the movie steps the sine through one full
  // period.
  for (int frame = 1; frame <= kMovieFrames; ++frame) {
    char name[32] = {};
    // "%02d" gives the names frame01 to frame12, which fit easily in the 32 bytes.
    std::snprintf(name, sizeof name, "movie/frame%02d.cmp", frame);
    files.push_back(
        Compressed(name, Layout::kVga, {{kSine}, (frame - 1) * kMoviePhaseStepDegrees}));
  }
  return files;
}

bool WriteSampleSet(const std::filesystem::path& directory, std::string& error) {
  for (const SampleFile& file : MakeSampleSet()) {
    const std::filesystem::path path = directory / file.path;
    std::error_code code;
    // For a top-level file the parent path is the directory itself. A folder that already exists
    // is not an error.
    std::filesystem::create_directories(path.parent_path(), code);
    if (code) {
      error = path.parent_path().string() + ": " + code.message();
      return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // Closing before the check lets a failed flush show in the stream state. A file that could not
    // be opened fails the same check.
    out.close();
    // Files written before a failure are left in place.
    if (!out) {
      error = path.string() + ": cannot write";
      return false;
    }
  }
  return true;
}

}  // namespace picture_maker
