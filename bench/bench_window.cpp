// Window presenting speed through the offscreen video driver and the
// renderer the window uses: one VGA frame and one full text screen at 1x
// and 2x; and the movie at frame delay 0 in a window against the same movie
// headless, measured in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/frontend/raster/text_raster.h"
#include "platform/frontend/window/font_file.h"
#include "platform/frontend/window/sdl_display.h"
#include "platform/frontend/window/window_front_end.h"
#include "platform/machine/machine.h"
#include "viewer/display/movie.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/store/picture_store.h"

namespace {

using pc::raster::Rect;
using pc::raster::Size;

constexpr int kFiles = 100;
// Frames a movie run shows: a hundred passes through the files, a fraction
// of a second, long enough for the window to present a good number of them
// at its pace.
constexpr int kFrames = 10000;

std::unique_ptr<pc::window::SdlDisplay> OffscreenDisplay(Size size) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  pc::window::DisplayOptions options;
  options.size = size;
  options.hidden = true;
  std::string error;
  auto display = pc::window::SdlDisplay::Open(options, error);
  if (!display) std::fprintf(stderr, "no offscreen window: %s\n", error.c_str());
  return display;
}

const pc::raster::PcFont& Font() {
  static const pc::raster::PcFont font = [] {
    std::string error;
    return pc::window::LoadPsfFont(pc::window::kDefaultFontPath, error)
        .value_or(pc::raster::PcFont{});
  }();
  return font;
}

// Two plot-like VGA frames, so that every present uploads a new picture.
pc::Frame VgaFrame(int shift) { return bench::PlotLikeFrame(shift, {0xAA, 0xAA, 0x55}, {0x00, 0x00, 0xAA}); }

void BM_PresentVgaFrame(benchmark::State& state) {
  const Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  auto display = OffscreenDisplay(size);
  if (!display) {
    state.SkipWithError("no offscreen window");
    return;
  }
  const pc::Frame frames[2] = {VgaFrame(0), VgaFrame(1)};
  int i = 0;
  for (auto _ : state) {
    display->Draw(frames[i], Rect{0, 0, 640, 480});
    i ^= 1;
  }
  state.SetLabel(display->RendererName());
}
BENCHMARK(BM_PresentVgaFrame)
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PresentTextScreen(benchmark::State& state) {
  const Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  auto display = OffscreenDisplay(size);
  if (!display) {
    state.SkipWithError("no offscreen window");
    return;
  }
  pc::TextScreen screen;
  screen.Clear(0x1F);
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      screen.At(column, row) =
          pc::Cell{static_cast<std::uint8_t>(33 + (row * 80 + column) % 200), 0x1E};
    }
  }
  pc::Frame frame;
  for (auto _ : state) {
    // A full screen each time: drawn from the cells, uploaded, scaled, presented.
    screen.At(0, 0).character ^= 1;
    pc::raster::DrawTextScreen(screen, Font(), true, frame);
    display->Draw(frame, Rect{0, 0, frame.width, frame.height});
  }
}
BENCHMARK(BM_PresentTextScreen)
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 100 movie files, written once into a temporary C: drive.
const bench::MovieFiles& Files() {
  static const bench::MovieFiles files("bench-window-", kFiles);
  return files;
}

// Counts the pictures the movie copies to the screen (a present in a
// graphics mode after the mode's own); with `stop`, presses Esc at the poll
// after kFrames of them, so that a run on the real clock shows exactly
// kFrames frames.
class CountFrames final : public bench::ForwardingFrontEnd {
 public:
  CountFrames(std::unique_ptr<pc::FrontEnd> inner, bool stop)
      : ForwardingFrontEnd(std::move(inner)), stop_(stop) {}
  void Poll(pc::Machine& m) override {
    ForwardingFrontEnd::Poll(m);
    if (stop_ && frames >= kFrames && !m.keyboard.Available()) m.keyboard.PushChar(27);
  }
  void Present(pc::Machine& m) override {
    if (m.adapter.mode() != pc::VideoMode::kText) {
      if (graphics_presents_++ > 0) ++frames;
    }
    ForwardingFrontEnd::Present(m);
  }
  int frames = 0;

 private:
  bool stop_ = false;
  int graphics_presents_ = 0;
};

struct MovieRig {
  std::ostringstream out;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<zorivan::Viewer> viewer;
  pc::window::WindowFrontEnd* window = nullptr;
  CountFrames* counter = nullptr;

  // `in_window`: a 1280 x 960 offscreen window; else headless, stopped by a
  // key due after kFrames polls of the virtual clock (1 ms each).
  explicit MovieRig(bool in_window) {
    machine = pc::MakeHeadlessMachine(in_window ? "" : "+" + std::to_string(kFrames) + " Esc", out,
                                      Files().root().string());
    std::unique_ptr<pc::FrontEnd> inner = std::move(machine->front_end);
    if (in_window) {
      auto display = OffscreenDisplay(Size{1280, 960});
      if (!display) return;
      auto front_end = std::make_unique<pc::window::WindowFrontEnd>(
          std::move(display), Font(), pc::window::WindowOptions{}, out);
      window = front_end.get();
      inner = std::move(front_end);
    }
    auto counting = std::make_unique<CountFrames>(std::move(inner), in_window);
    counter = counting.get();
    machine->front_end = std::move(counting);
    if (in_window) machine->front_end->Start(*machine);
    viewer = std::make_unique<zorivan::Viewer>(*machine, std::vector<std::string>{"C:\\"});
    viewer->path_name = "C:\\";
    viewer->screen_type = "vga";
    viewer->foreground_colour = 14;  // as the samples' environ.par: every frame shows its plot
    viewer->background_colour = 1;
    viewer->file_spec = "*.cmp";
    zorivan::AllocateLoadBuffer(*viewer);
    for (int i = 0; i < kFiles; ++i) viewer->disk_file_list[i] = Files().names()[i];
    viewer->disk_file_count = kFiles;
    viewer->disk_list_pending = false;
  }
};

void Movie(benchmark::State& state, bool in_window) {
  std::int64_t frames = 0;
  std::uint64_t presents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MovieRig rig(in_window);
    if (in_window && rig.window == nullptr) {
      state.SkipWithError("no offscreen window");
      break;
    }
    state.ResumeTiming();
    zorivan::PlayMovie(*rig.viewer, 0.0);
    state.PauseTiming();
    if (rig.counter->frames != kFrames || !rig.viewer->status_message.empty()) {
      state.SkipWithError("the movie did not show its frames");
      break;
    }
    frames += kFrames;
    if (rig.window != nullptr) presents += rig.window->presents();
    state.ResumeTiming();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  if (in_window) {
    state.counters["presents_per_movie"] =
        static_cast<double>(presents) /
        static_cast<double>(std::max<std::int64_t>(frames / kFrames, 1));
  }
}
void BM_MovieHeadless(benchmark::State& state) { Movie(state, false); }
void BM_MovieWindow(benchmark::State& state) { Movie(state, true); }
BENCHMARK(BM_MovieHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovieWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1x VGA present against its aim, and the window's movie frame rate
// over the headless one's.
int Summarise(const bench::Times& times) {
  if (const double vga = times.Real("BM_PresentVgaFrame/640/480"); vga > 0) {
    std::printf("VGA frame presented at 1x: %.3f ms (aim: under 2 ms)\n", vga * 1e3);
  }
  const double headless = times.Real("BM_MovieHeadless");
  const double window = times.Real("BM_MovieWindow");
  if (headless > 0 && window > 0) {
    std::printf("movie frame rate, window / headless: %.2f (aim: at least 0.8)\n",
                headless / window);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Summarise); }
