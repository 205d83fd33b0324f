// gdk-pixbuf-thumbnailer as a file manager runs it (one process a file, at
// 256 pixels), over 200 compressed pictures and over PNGs of the same
// pictures (trazconv's), side by side: every iteration thumbnails all of both,
// the compressed ones first in even iterations and the PNGs first in odd
// ones, so that a disturbance weighs on both sides alike. The counters give
// the fastest pass of each and their ratio, `x_png` (the aim: at most 1.2).
// The loader comes from the build tree's loader cache and MIME database.
// PC_BENCH_THUMBNAIL_FILES sets another count.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "convert/trazconv.h"
#include "picture_maker/canvas.h"
#include "picture_maker/plot.h"
#include "picture/picture_encoder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::size_t FileCount() {
  const char* text = std::getenv("PC_BENCH_THUMBNAIL_FILES");
  const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return count > 0 ? static_cast<std::size_t>(count) : 200;
}

// The pictures: plots of shifting phase on VGA, EGA and CGA in turn,
// compressed, and trazconv's PNG of each.
class Files {
 public:
  Files() {
    std::string templ = (fs::temp_directory_path() / "bench-thumbnail-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    fs::create_directories(root_ / "cmp");
    fs::create_directories(root_ / "png");
    fs::create_directories(root_ / "out");
    const picture_maker::Layout layouts[] = {picture_maker::Layout::kVga,
                                             picture_maker::Layout::kEga,
                                             picture_maker::Layout::kCga};
    for (std::size_t i = 0; i < FileCount(); ++i) {
      const picture_maker::Layout layout = layouts[i % std::size(layouts)];
      picture_maker::Canvas canvas(layout);
      picture_maker::DrawPlot(canvas, {{picture_maker::Curve::kSine, picture_maker::Curve::kParabola},
                                       static_cast<int>(i * 7 % 360)});
      const auto bytes = static_cast<std::uint16_t>(picture_maker::FactsOf(layout).picture_bytes);
      auto encoded = zorivan::EncodeCompressed(canvas.bytes(), bytes);
      if (!encoded) std::abort();  // a plot never sets the last byte
      char name[32];
      std::snprintf(name, sizeof name, "p%04zu", i);
      const fs::path cmp = root_ / "cmp" / (std::string(name) + ".cmp");
      std::ofstream(cmp, std::ios::binary)
          .write(reinterpret_cast<const char*>(encoded->data()),
                 static_cast<std::streamsize>(encoded->size()));
      compressed_.push_back(cmp.string());
      png_.push_back((root_ / "png" / (std::string(name) + ".png")).string());
    }
    // The PNGs, as trazconv writes them on the default machine.
    std::vector<std::string> arguments = {"png", "--screen", "vga", "-o", (root_ / "png").string()};
    arguments.insert(arguments.end(), compressed_.begin(), compressed_.end());
    std::FILE* null = std::fopen("/dev/null", "w");
    trazconv::Console console;
    console.out = null;
    console.err = null;
    if (trazconv::RunTrazconv(arguments, console) != 0) std::abort();
    std::fclose(null);
  }
  ~Files() { fs::remove_all(root_); }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  const fs::path& root() const { return root_; }
  const std::vector<std::string>& compressed() const { return compressed_; }
  const std::vector<std::string>& png() const { return png_; }

 private:
  fs::path root_;
  std::vector<std::string> compressed_;
  std::vector<std::string> png_;
};

// Runs the thumbnailer on every file of `inputs`, one process after another;
// false when one fails.
bool ThumbnailAll(const std::vector<std::string>& inputs, const fs::path& out) {
  for (const std::string& input : inputs) {
    const std::string output = (out / "t.png").string();
    std::vector<std::string> words = {"gdk-pixbuf-thumbnailer", "-s", "256", input, output};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return false;
    }
  }
  return true;
}

void BM_ThumbnailerCmpBesidePng(benchmark::State& state) {
  setenv("GDK_PIXBUF_MODULE_FILE", PC_PIXBUF_LOADERS_CACHE, 1);
  setenv("XDG_DATA_DIRS", PC_BINARY_DIR "/share:/usr/share", 1);
  Files files;
  setenv("XDG_CONFIG_HOME", (files.root() / "config").c_str(), 1);
  double fastest_cmp = std::numeric_limits<double>::infinity();
  double fastest_png = std::numeric_limits<double>::infinity();
  bool cmp_first = true;
  for (auto _ : state) {
    double seconds[2] = {0, 0};  // cmp, png
    for (int side : {cmp_first ? 0 : 1, cmp_first ? 1 : 0}) {
      const auto start = Clock::now();
      if (!ThumbnailAll(side == 0 ? files.compressed() : files.png(), files.root() / "out")) {
        state.SkipWithError("gdk-pixbuf-thumbnailer failed");
        return;
      }
      seconds[side] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    fastest_cmp = std::min(fastest_cmp, seconds[0]);
    fastest_png = std::min(fastest_png, seconds[1]);
    cmp_first = !cmp_first;
  }
  const double count = static_cast<double>(files.compressed().size());
  state.counters["cmp_ms_per_file"] = fastest_cmp * 1000 / count;
  state.counters["png_ms_per_file"] = fastest_png * 1000 / count;
  state.counters["x_png"] = fastest_cmp / fastest_png;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * count));
}
BENCHMARK(BM_ThumbnailerCmpBesidePng)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
