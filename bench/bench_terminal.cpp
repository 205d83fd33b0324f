// Terminal drawing speed: one VGA frame as sixels and as symbols, against
// the chafa command-line tool drawing the same picture from a PNG in the
// same run; and a full redraw of a home-screen-like text screen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "platform/frontend/png/frame_png.h"
#include "platform/frontend/terminal/picture_painter.h"
#include "platform/frontend/terminal/screen_painter.h"

namespace {

using pc::terminal::ColourMode;
using pc::terminal::PictureArea;
using pc::terminal::PictureProtocol;

// A 640 x 480 plot-like frame: a grid and a sine-ish curve in light blue on white.
pc::Frame VgaFrame() { return bench::PlotLikeFrame(0, {0x55, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}); }

const PictureArea kArea{80, 24, 10, 20};

// The frame as a PNG file for the chafa tool; its path.
std::string WritePng(const pc::Frame& frame) {
  const std::string path = (std::filesystem::temp_directory_path() / ("bench-terminal-" + std::to_string(getpid()) + ".png")).string();
  std::string error;
  if (!pc::WriteFramePng(frame, path, error)) std::fprintf(stderr, "bench-terminal: %s\n", error.c_str());
  return path;
}

void BM_DrawSixels(benchmark::State& state) {
  const pc::Frame frame = VgaFrame();
  for (auto _ : state) benchmark::DoNotOptimize(DrawPicture(frame, PictureProtocol::kSixels, kArea, ColourMode::kTrueColour));
}
BENCHMARK(BM_DrawSixels)->Unit(benchmark::kMillisecond);

void BM_DrawSymbols(benchmark::State& state) {
  const pc::Frame frame = VgaFrame();
  for (auto _ : state) benchmark::DoNotOptimize(DrawPicture(frame, PictureProtocol::kSymbols, kArea, ColourMode::kTrueColour));
}
BENCHMARK(BM_DrawSymbols)->Unit(benchmark::kMillisecond);

// The peer: the chafa tool on the same picture, same size, output discarded.
void ChafaTool(benchmark::State& state, const char* format) {
  const std::string png = WritePng(VgaFrame());
  const std::string command = std::string("chafa --format=") + format + " --size=64x24 --animate=off " + png + " > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the chafa tool is not available");
      break;
    }
  }
  std::filesystem::remove(png);
}
void BM_ChafaToolSixels(benchmark::State& state) { ChafaTool(state, "sixels"); }
void BM_ChafaToolSymbols(benchmark::State& state) { ChafaTool(state, "symbols"); }
BENCHMARK(BM_ChafaToolSixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChafaToolSymbols)->Unit(benchmark::kMillisecond);

void BM_FullRedrawHomeScreen(benchmark::State& state) {
  pc::TextScreen screen;
  screen.Clear(0x1F);
  for (int column = 0; column < pc::kTextColumns; ++column) {
    screen.At(column, 0) = pc::Cell{205, 0x1A};
    screen.At(column, 2) = pc::Cell{205, 0x1A};
    screen.At(column, 24) = pc::Cell{static_cast<std::uint8_t>('a' + column % 26), 0x70};
  }
  for (int row = 7; row < 17; ++row) {
    for (int column = 0; column < 20; ++column) screen.At(column, row) = pc::Cell{'X', static_cast<std::uint8_t>(column < 3 ? 0x17 : 0x1E)};
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    pc::terminal::ScreenPainter painter(ColourMode::kTrueColour);
    std::string out;
    painter.Paint(screen, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRedrawHomeScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
