// Terminal drawing speed: one VGA frame as sixels and as symbols, against
// the chafa command-line tool drawing the same picture from a PNG in the
// same run; and a full redraw of a home-screen-like text screen.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/frontend/terminal/picture_painter.h"
#include "platform/frontend/terminal/screen_painter.h"

namespace {

using pc::terminal::ColourMode;
using pc::terminal::PictureArea;
using pc::terminal::PictureProtocol;

// A 640 x 480 plot-like frame: a grid and a sine-ish curve in light blue on white.
pc::Frame VgaFrame() {
  pc::Frame frame;
  frame.width = 640;
  frame.height = 480;
  frame.rgb.assign(640 * 480 * 3, 255);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool ink = x % 64 == 0 || y % 48 == 0 || ((x * x / 97 + y) % 53) == 0;
      if (!ink) continue;
      std::uint8_t* pixel = &frame.rgb[static_cast<std::size_t>((y * 640 + x) * 3)];
      pixel[0] = 0x55, pixel[1] = 0x55, pixel[2] = 0xFF;
    }
  }
  return frame;
}

const PictureArea kArea{80, 24, 10, 20};

std::string WritePng(const pc::Frame& frame) {
  const std::string path = (std::filesystem::temp_directory_path() / ("bench-terminal-" + std::to_string(getpid()) + ".png")).string();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), frame.width * 3, nullptr);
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
