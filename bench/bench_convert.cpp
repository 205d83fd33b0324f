// trazconv's png command on 1,000 compressed VGA pictures, against a floor
// and a peer measured in the same run: the floor decodes each picture and
// has libpng encode its 640 x 480 one-bit lines, in memory; the peer is
// ImageMagick's `convert -size 640x480 -depth 1 gray:FILE out.png` on as
// many 38,400-byte raw one-bit bitmaps (skipped, and said so, when
// ImageMagick is not installed). PC_BENCH_CONVERT_FILES sets another count.
//
// And trazconv's contact sheet of the same pictures (A4 pages at 150 dpi,
// 6 x 11 thumbnails of 160 x 120 with names) against ImageMagick's montage
// of the pictures' PNGs in the same grid, side by side in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "convert/png_io.h"
#include "convert/trazconv.h"
#include "picture/picture_encoder.h"
#include "picture/picture_format.h"
#include "picture_maker/canvas.h"
#include "picture_maker/plot.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kVgaPictureBytes = 38559;
constexpr std::size_t kBitmapBytes = 640 * 480 / 8;  // the visible lines, one bit a pixel
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::size_t FileCount() {
  const char* text = std::getenv("PC_BENCH_CONVERT_FILES");
  const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return count > 0 ? static_cast<std::size_t>(count) : 1000;
}

// The pictures: VGA plots of shifting phase, compressed, and the same plots
// as raw one-bit bitmaps for the peer.
class Files {
 public:
  Files() {
    std::string templ = (fs::temp_directory_path() / "bench-convert-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    fs::create_directories(root_ / "in");
    fs::create_directories(root_ / "raw");
    fs::create_directories(root_ / "out");
    for (std::size_t i = 0; i < FileCount(); ++i) {
      picture_maker::Canvas canvas(picture_maker::Layout::kVga);
      picture_maker::DrawPlot(canvas, {{picture_maker::Curve::kSine, picture_maker::Curve::kParabola},
                                       static_cast<int>(i % 360)});
      auto encoded = zorivan::EncodeCompressed(canvas.bytes(), kVgaPictureBytes);
      if (!encoded) std::abort();  // a plot never sets the last byte
      char name[32];
      std::snprintf(name, sizeof name, "p%04zu", i);
      const fs::path cmp = root_ / "in" / (std::string(name) + ".cmp");
      std::ofstream(cmp, std::ios::binary)
          .write(reinterpret_cast<const char*>(encoded->data()),
                 static_cast<std::streamsize>(encoded->size()));
      const fs::path raw = root_ / "raw" / (std::string(name) + ".gray");
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(canvas.bytes().data()), kBitmapBytes);
      compressed_.push_back(cmp.string());
      raw_.push_back(raw.string());
    }
  }
  ~Files() { fs::remove_all(root_); }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  const fs::path& root() const { return root_; }
  const std::vector<std::string>& compressed() const { return compressed_; }
  const std::vector<std::string>& raw() const { return raw_; }

 private:
  fs::path root_;
  std::vector<std::string> compressed_;
  std::vector<std::string> raw_;
};

Files& TheFiles() {
  static Files files;
  return files;
}

void RunTrazconv(benchmark::State& state, unsigned threads) {
  Files& files = TheFiles();
  std::vector<std::string> arguments = {"png", "--force", "-o", (files.root() / "out").string()};
  arguments.insert(arguments.end(), files.compressed().begin(), files.compressed().end());
  std::FILE* null = std::fopen("/dev/null", "w");
  trazconv::Console console;
  console.out = null;
  console.err = null;
  console.threads = threads;
  for (auto _ : state) {
    if (trazconv::RunTrazconv(arguments, console) != 0) {
      state.SkipWithError("trazconv failed");
      break;
    }
  }
  std::fclose(null);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.compressed().size()));
}

// One core, as the floor and the peer run.
void BM_TrazconvPng(benchmark::State& state) { RunTrazconv(state, 1); }
BENCHMARK(BM_TrazconvPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every core, as a large batch runs.
void BM_TrazconvPngAllCores(benchmark::State& state) {
  RunTrazconv(state, std::max(1u, std::thread::hardware_concurrency()));
}
BENCHMARK(BM_TrazconvPngAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The floor: decoding each file's bytes (already in memory) and libpng's
// encoding of the decoded lines in memory (the writer trazconv uses, without
// its rendering and file handling), nothing else.
void BM_FloorDecodeAndLibpng(benchmark::State& state) {
  Files& files = TheFiles();
  std::vector<std::vector<std::uint8_t>> inputs;
  for (const std::string& path : files.compressed()) inputs.push_back(Slurp(path));
  std::vector<std::uint8_t> picture(kVgaPictureBytes);
  std::vector<const std::uint8_t*> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[y] = picture.data() + y * (kWidth / 8);
  // The viewer's blue and yellow, as a two-entry palette.
  const std::vector<trazconv::Rgb> palette = {{0, 0, 170}, {255, 255, 85}};
  std::vector<std::uint8_t> png;
  for (auto _ : state) {
    for (const std::vector<std::uint8_t>& input : inputs) {
      zorivan::DecodeCompressed(input, kVgaPictureBytes, picture);
      png.clear();
      if (!trazconv::WritePalettePng(kWidth, kHeight, 1, palette, rows, png)) {
        state.SkipWithError("libpng failed");
        return;
      }
      benchmark::DoNotOptimize(png.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_FloorDecodeAndLibpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The program `name` on PATH, or empty.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

void BM_ImageMagickConvert(benchmark::State& state) {
  const std::string convert = FindOnPath("convert");
  if (convert.empty()) {
    state.SkipWithError(
        "ImageMagick's convert is not installed (apt-get install imagemagick): peer not measured");
    return;
  }
  Files& files = TheFiles();
  const std::string out = (files.root() / "out" / "magick.png").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    for (const std::string& raw : files.raw()) {
      std::vector<std::string> text = {convert, "-size", "640x480", "-depth", "1", "gray:" + raw, out};
      std::vector<char*> argv;
      for (std::string& word : text) argv.push_back(word.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      int status = 0;
      if (posix_spawn(&pid, convert.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
          waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("convert failed");
        posix_spawn_file_actions_destroy(&actions);
        return;
      }
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.raw().size()));
}
BENCHMARK(BM_ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// trazconv's sheet of every picture, on all cores as a user runs it.
void BM_TrazconvSheet(benchmark::State& state) {
  Files& files = TheFiles();
  std::vector<std::string> arguments = {"sheet", "--force", "-o",
                                        (files.root() / "out" / "sheet.png").string()};
  arguments.insert(arguments.end(), files.compressed().begin(), files.compressed().end());
  std::FILE* null = std::fopen("/dev/null", "w");
  trazconv::Console console;
  console.out = null;
  console.err = null;
  console.threads = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) {
    if (trazconv::RunTrazconv(arguments, console) != 0) {
      state.SkipWithError("trazconv sheet failed");
      break;
    }
  }
  std::fclose(null);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.compressed().size()));
}
BENCHMARK(BM_TrazconvSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Runs `words` (a program on PATH first) with its output to /dev/null; false
// when it cannot be started or fails.
bool RunQuietly(const std::string& program, std::vector<std::string> words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  const bool ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                  waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// ImageMagick's montage over PNGs of the same pictures (written by trazconv
// before the clock starts), in the grid of trazconv's default page, a page
// at a time.
void BM_ImageMagickMontage(benchmark::State& state) {
  const std::string montage = FindOnPath("montage");
  if (montage.empty()) {
    state.SkipWithError(
        "ImageMagick's montage is not installed (apt-get install imagemagick): peer not measured");
    return;
  }
  Files& files = TheFiles();
  const fs::path pngs = files.root() / "png";
  fs::create_directories(pngs);
  std::vector<std::string> arguments = {"png", "--force", "-o", pngs.string()};
  arguments.insert(arguments.end(), files.compressed().begin(), files.compressed().end());
  std::FILE* null = std::fopen("/dev/null", "w");
  trazconv::Console console;
  console.out = null;
  console.err = null;
  console.threads = std::max(1u, std::thread::hardware_concurrency());
  const bool made = trazconv::RunTrazconv(arguments, console) == 0;
  std::fclose(null);
  if (!made) {
    state.SkipWithError("trazconv png failed");
    return;
  }
  // One montage a page of 6 x 11: Debian's ImageMagick policy caps its pixel
  // cache at 1 GiB, which 1,000 pictures at once exceed.
  constexpr std::size_t kPerPage = 66;
  std::vector<std::vector<std::string>> pages;
  for (std::size_t first = 0; first < files.compressed().size(); first += kPerPage) {
    std::vector<std::string> words = {montage, "-label", "%f", "-geometry", "160x120+8+8",
                                      "-tile", "6x11", "-background", "white"};
    for (std::size_t i = first; i < std::min(first + kPerPage, files.compressed().size()); ++i) {
      const fs::path name = fs::path(files.compressed()[i]).filename().replace_extension(".png");
      words.push_back((pngs / name).string());
    }
    words.push_back((files.root() / "out" / ("montage-" + std::to_string(pages.size()) + ".png"))
                         .string());
    pages.push_back(std::move(words));
  }
  for (auto _ : state) {
    for (const std::vector<std::string>& words : pages) {
      if (!RunQuietly(montage, words)) {
        state.SkipWithError("montage failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.compressed().size()));
}
BENCHMARK(BM_ImageMagickMontage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Prints files per second and the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      real_[run.benchmark_name()] = run.GetAdjustedRealTime();
      cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double files = static_cast<double>(FileCount());
    for (const auto& [name, time_ms] : real_) {
      std::printf("%-50s %8.0f files/s\n", name.c_str(), files / (time_ms / 1000.0));
    }
    const double ours = Time("BM_TrazconvPng");
    const double floor = Time("BM_FloorDecodeAndLibpng");
    const double peer = Time("BM_ImageMagickConvert");
    if (ours > 0 && peer > 0) {
      std::printf("trazconv (one core) / ImageMagick: %.3fx the time (aim: at most 0.1x)\n",
                  ours / peer);
    } else {
      std::printf("trazconv / ImageMagick: not measured (ImageMagick missing?)\n");
    }
    const double sheet = Time("BM_TrazconvSheet");
    const double montage = Time("BM_ImageMagickMontage");
    if (sheet > 0 && montage > 0) {
      std::printf("trazconv sheet / ImageMagick montage: %.3fx the time (aim: at most 0.1x)\n",
                  sheet / montage);
    } else {
      std::printf("trazconv sheet / montage: not measured (ImageMagick missing?)\n");
    }
    if (ours > 0 && floor > 0) {
      // On one core trazconv works on the calling thread, so CPU times compare too.
      std::printf(
          "trazconv (one core) / decode + libpng floor: %.2fx the real time, %.2fx the CPU "
          "time (aim: within 2x)\n",
          ours / floor, Time("BM_TrazconvPng", cpu_) / Time("BM_FloorDecodeAndLibpng", cpu_));
    }
  }

 private:
  double Time(const std::string& prefix) const { return Time(prefix, real_); }
  static double Time(const std::string& prefix, const std::map<std::string, double>& times) {
    for (const auto& [name, time_ms] : times) {
      if (name.starts_with(prefix + "/") || name == prefix) return time_ms;
    }
    return 0;
  }
  std::map<std::string, double> real_;
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
