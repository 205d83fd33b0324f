// Loading and showing a compressed VGA picture (open, read, decode, copy into
// video memory) against a floor measured in the same run: reading the same
// file and copying one VGA picture (38,559 bytes) into video memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "picture_maker/sample_set.h"
#include "platform/frontend/headless/headless.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/store/loader.h"
#include "viewer/store/picture_format.h"
#include "viewer/store/picture_store.h"

namespace {

constexpr const char* kPictureName = "C:\\VGA.CMP";
constexpr std::size_t kVgaPictureBytes = 38559;

// A headless VGA machine whose C: drive holds the sample VGA.CMP.
class Bench {
 public:
  Bench() {
    std::string templ = (std::filesystem::temp_directory_path() / "bench-load-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    for (const picture_maker::SampleFile& file : picture_maker::MakeSampleSet()) {
      if (file.path != "vga.cmp") continue;
      std::ofstream(root_ / "VGA.CMP", std::ios::binary)
          .write(reinterpret_cast<const char*>(file.bytes.data()),
                 static_cast<std::streamsize>(file.bytes.size()));
    }
    machine_ = pc::MakeHeadlessMachine("", out_, root_.string());
    viewer_ = std::make_unique<zorivan::Viewer>(*machine_, std::vector<std::string>{});
    viewer_->path_name = "C:\\";
    viewer_->screen_type = "vga";
    zorivan::AllocateLoadBuffer(*viewer_);
  }
  ~Bench() { std::filesystem::remove_all(root_); }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  zorivan::Viewer& viewer() { return *viewer_; }
  pc::Machine& machine() { return *machine_; }

 private:
  std::filesystem::path root_;
  std::ostringstream out_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<zorivan::Viewer> viewer_;
};

void BM_LoadAndShowCompressedVga(benchmark::State& state) {
  Bench bench;
  zorivan::Viewer& viewer = bench.viewer();
  // The first load takes the slot's buffer and the driver; later ones reuse them.
  zorivan::LoadPicture(viewer, kPictureName, 1);
  if (!viewer.status_message.empty()) {
    state.SkipWithError(viewer.status_message.c_str());
    return;
  }
  const std::size_t allocations = bench.machine().heap.AllocationCount();
  for (auto _ : state) {
    zorivan::LoadPicture(viewer, kPictureName, 1);
    benchmark::DoNotOptimize(bench.machine().adapter.Segment(pc::kSegmentA000).data());
  }
  if (!viewer.status_message.empty()) state.SkipWithError(viewer.status_message.c_str());
  state.counters["allocations_on_reload"] =
      static_cast<double>(bench.machine().heap.AllocationCount() - allocations);
}
BENCHMARK(BM_LoadAndShowCompressedVga);

void BM_FloorReadAndCopy(benchmark::State& state) {
  Bench bench;
  zorivan::Viewer& viewer = bench.viewer();
  pc::Dos& dos = bench.machine().dos;
  std::span<std::uint8_t> video = bench.machine().adapter.Segment(pc::kSegmentA000);
  for (auto _ : state) {
    pc::DosResult<pc::FileHandle> file = dos.Open(kPictureName);
    if (!file.ok()) {
      state.SkipWithError("cannot open the picture");
      return;
    }
    const std::size_t size = dos.FileSize(file.value).value;
    dos.Read(file.value, viewer.load_buffer.first(size));
    std::memcpy(video.data(), viewer.load_buffer.data(), kVgaPictureBytes);
    dos.Close(file.value);
    benchmark::DoNotOptimize(video.data());
  }
}
BENCHMARK(BM_FloorReadAndCopy);

// The decoding step alone, for reading the two above.
void BM_DecodeOnly(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (const picture_maker::SampleFile& sample : picture_maker::MakeSampleSet()) {
    if (sample.path == "vga.cmp") file = sample.bytes;
  }
  std::vector<std::uint8_t> picture(kVgaPictureBytes + 1);
  for (auto _ : state) {
    zorivan::DecodeCompressed(file, static_cast<std::int32_t>(kVgaPictureBytes), picture);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_DecodeOnly);

// Prints the ratio of the load to the floor after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      real_[run.benchmark_name()] = run.GetAdjustedRealTime();
      cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const char* kLoad = "BM_LoadAndShowCompressedVga";
    const char* kFloor = "BM_FloorReadAndCopy";
    if (!real_.count(kLoad) || !real_.count(kFloor) || real_[kFloor] <= 0 || cpu_[kFloor] <= 0) {
      return;
    }
    std::printf("load and show / floor: %.2fx real time, %.2fx CPU time (aim: within 1.5x)\n",
                real_[kLoad] / real_[kFloor], cpu_[kLoad] / cpu_[kFloor]);
  }

 private:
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
