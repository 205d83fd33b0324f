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
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "convert/png_io.h"
#include "convert/trazconv.h"
#include "picture/picture_format.h"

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
  Files() : dir_("bench-convert-") {
    fs::create_directories(root() / "in");
    fs::create_directories(root() / "raw");
    fs::create_directories(root() / "out");
    for (std::size_t i = 0; i < FileCount(); ++i) {
      const std::vector<std::uint8_t> plot = bench::VgaPlot(static_cast<int>(i % 360));
      char name[32];
      std::snprintf(name, sizeof name, "p%04zu", i);
      const fs::path cmp = root() / "in" / (std::string(name) + ".cmp");
      bench::WriteFile(cmp, bench::CompressedVgaPlot(plot));
      const fs::path raw = root() / "raw" / (std::string(name) + ".gray");
      bench::WriteFile(raw, std::span(plot).first(kBitmapBytes));
      compressed_.push_back(cmp.string());
      raw_.push_back(raw.string());
    }
  }

  const fs::path& root() const { return dir_.path(); }
  const std::vector<std::string>& compressed() const { return compressed_; }
  const std::vector<std::string>& raw() const { return raw_; }

 private:
  bench::TempDir dir_;
  std::vector<std::string> compressed_;
  std::vector<std::string> raw_;
};

Files& TheFiles() {
  static Files files;
  return files;
}

// trazconv in process, its messages sent to /dev/null.
class QuietTrazconv {
 public:
  explicit QuietTrazconv(unsigned threads) : null_(std::fopen("/dev/null", "w")) {
    console_.out = null_;
    console_.err = null_;
    console_.threads = threads;
  }
  ~QuietTrazconv() {
    if (null_ != nullptr) std::fclose(null_);
  }
  QuietTrazconv(const QuietTrazconv&) = delete;
  QuietTrazconv& operator=(const QuietTrazconv&) = delete;

  // True when trazconv exits with 0.
  bool Run(const std::vector<std::string>& arguments) {
    return trazconv::RunTrazconv(arguments, console_) == 0;
  }

 private:
  std::FILE* null_;
  trazconv::Console console_;
};

unsigned AllCores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Times trazconv with `arguments` followed by every compressed picture.
void TimeTrazconv(benchmark::State& state, std::vector<std::string> arguments, unsigned threads) {
  Files& files = TheFiles();
  arguments.insert(arguments.end(), files.compressed().begin(), files.compressed().end());
  QuietTrazconv trazconv(threads);
  for (auto _ : state) {
    if (!trazconv.Run(arguments)) {
      state.SkipWithError("trazconv failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.compressed().size()));
}

void RunTrazconv(benchmark::State& state, unsigned threads) {
  TimeTrazconv(state, {"png", "--force", "-o", (TheFiles().root() / "out").string()}, threads);
}

// One core, as the floor and the peer run.
void BM_TrazconvPng(benchmark::State& state) { RunTrazconv(state, 1); }
BENCHMARK(BM_TrazconvPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every core, as a large batch runs.
void BM_TrazconvPngAllCores(benchmark::State& state) {
  RunTrazconv(state, AllCores());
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

// A program of ImageMagick's on PATH, or empty.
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
  for (auto _ : state) {
    for (const std::string& raw : files.raw()) {
      if (!bench::RunQuietly({convert, "-size", "640x480", "-depth", "1", "gray:" + raw, out},
                             true)) {
        state.SkipWithError("convert failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.raw().size()));
}
BENCHMARK(BM_ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// trazconv's sheet of every picture, on all cores as a user runs it.
void BM_TrazconvSheet(benchmark::State& state) {
  TimeTrazconv(state, {"sheet", "--force", "-o", (TheFiles().root() / "out" / "sheet.png").string()},
               AllCores());
}
BENCHMARK(BM_TrazconvSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
  if (!QuietTrazconv(AllCores()).Run(arguments)) {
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
      if (!bench::RunQuietly(words, true)) {
        state.SkipWithError("montage failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.compressed().size()));
}
BENCHMARK(BM_ImageMagickMontage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Files per second of each, then trazconv over the peer and over the floor.
int Summarise(const bench::Times& times) {
  const double files = static_cast<double>(FileCount());
  for (const auto& [name, seconds] : times.real()) {
    std::printf("%-50s %8.0f files/s\n", name.c_str(), files / seconds);
  }
  const double ours = times.Real("BM_TrazconvPng");
  const double floor = times.Real("BM_FloorDecodeAndLibpng");
  const double peer = times.Real("BM_ImageMagickConvert");
  if (ours > 0 && peer > 0) {
    std::printf("trazconv (one core) / ImageMagick: %.3fx the time (aim: at most 0.1x)\n",
                ours / peer);
  } else {
    std::printf("trazconv / ImageMagick: not measured (ImageMagick missing?)\n");
  }
  const double sheet = times.Real("BM_TrazconvSheet");
  const double montage = times.Real("BM_ImageMagickMontage");
  if (sheet > 0 && montage > 0) {
    std::printf("trazconv sheet / ImageMagick montage: %.3fx the time (aim: at most 0.1x)\n",
                sheet / montage);
  } else {
    std::printf("trazconv sheet / montage: not measured (ImageMagick missing?)\n");
  }
  const double floor_cpu = times.Cpu("BM_FloorDecodeAndLibpng");
  if (ours > 0 && floor > 0 && floor_cpu > 0) {
    // On one core trazconv works on the calling thread, so CPU times compare too.
    std::printf(
        "trazconv (one core) / decode + libpng floor: %.2fx the real time, %.2fx the CPU "
        "time (aim: within 2x)\n",
        ours / floor, times.Cpu("BM_TrazconvPng") / floor_cpu);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Summarise); }
