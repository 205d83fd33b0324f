// Loading and showing a compressed VGA picture (open, read, decode, copy into
// video memory) against a floor measured in the same run: reading the same
// file, walking its records (each depends on the count before it) and
// copying one VGA picture (38,559 bytes) into video memory. Aim: within 1.2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "picture/picture_format.h"
#include "picture_maker/sample_set.h"
#include "platform/machine/machine.h"
#include "viewer/display/loader.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/store/picture_store.h"

namespace {

constexpr const char* kPictureName = "C:\\VGA.CMP";
constexpr std::size_t kVgaPictureBytes = 38559;

// The sample set's VGA.CMP.
std::vector<std::uint8_t> SampleVgaFile() {
  for (const picture_maker::SampleFile& sample : picture_maker::MakeSampleSet()) {
    if (sample.path == "vga.cmp") return sample.bytes;
  }
  return {};
}

// A headless VGA machine whose C: drive holds the sample VGA.CMP.
class Bench {
 public:
  Bench() : root_("bench-load-") {
    bench::WriteFile(root_.path() / "VGA.CMP", SampleVgaFile());
    machine_ = pc::MakeHeadlessMachine("", out_, root_.path().string());
    viewer_ = std::make_unique<zorivan::Viewer>(*machine_, std::vector<std::string>{});
    viewer_->path_name = "C:\\";
    viewer_->screen_type = "vga";
    zorivan::AllocateLoadBuffer(*viewer_);
  }

  zorivan::Viewer& viewer() { return *viewer_; }
  pc::Machine& machine() { return *machine_; }

 private:
  bench::TempDir root_;
  std::ostringstream out_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<zorivan::Viewer> viewer_;
};

// The first load takes the slot's buffer and the driver; later ones reuse
// them. False, with the benchmark skipped, when the picture does not load.
bool FirstLoad(Bench& bench, benchmark::State& state) {
  zorivan::Viewer& viewer = bench.viewer();
  zorivan::LoadPicture(viewer, kPictureName, 1);
  if (viewer.status_message.empty()) return true;
  state.SkipWithError(viewer.status_message.c_str());
  return false;
}

void BM_LoadAndShowCompressedVga(benchmark::State& state) {
  Bench bench;
  zorivan::Viewer& viewer = bench.viewer();
  if (!FirstLoad(bench, state)) return;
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

// One pass of the floor: read the file, walk its records, copy a picture's
// worth into video memory. False when the file cannot be opened.
bool FloorPass(Bench& bench) {
  zorivan::Viewer& viewer = bench.viewer();
  pc::Dos& dos = bench.machine().dos;
  std::span<std::uint8_t> video = bench.machine().adapter.Segment(pc::kSegmentA000);
  pc::DosResult<pc::FileHandle> file = dos.Open(kPictureName);
  if (!file.ok()) return false;
  const std::size_t size = dos.FileSize(file.value).value;
  dos.Read(file.value, viewer.load_buffer.first(size));
  // The walk any decoder makes: from each record to the next.
  std::size_t position = 2;
  std::size_t literal_bytes = 0;
  while (position + 1 < size) {
    const std::uint8_t count = viewer.load_buffer[position + 1];
    literal_bytes += count;
    position += 2 + count;
  }
  benchmark::DoNotOptimize(literal_bytes);
  std::memcpy(video.data(), viewer.load_buffer.data(), kVgaPictureBytes);
  dos.Close(file.value);
  benchmark::DoNotOptimize(video.data());
  return true;
}

void BM_FloorReadAndCopy(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    if (!FloorPass(bench)) {
      state.SkipWithError("cannot open the picture");
      return;
    }
  }
}
BENCHMARK(BM_FloorReadAndCopy);

// The load and the floor side by side, one pass of each an iteration, and
// the fastest of each compared: on a shared machine the least time is the
// one least disturbed, and both sides are sampled alike. The counter
// x_floor is the aim's ratio (within 1.2).
void BM_LoadOverFloor(benchmark::State& state) {
  Bench bench;
  zorivan::Viewer& viewer = bench.viewer();
  if (!FirstLoad(bench, state)) return;
  enum Side { kLoad, kFloor };
  bench::SideBySide timer(bench::Clock::kWall);
  for (auto _ : state) {
    timer.Time(kLoad, [&] { zorivan::LoadPicture(viewer, kPictureName, 1); });
    bool read = false;
    timer.Time(kFloor, [&] { read = FloorPass(bench); });
    if (!read) {
      state.SkipWithError("cannot open the picture");
      return;
    }
  }
  state.counters["x_floor"] = timer.Ratio(kLoad, kFloor);
}
BENCHMARK(BM_LoadOverFloor);

// The decoding step alone, for reading the two above.
void BM_DecodeOnly(benchmark::State& state) {
  const std::vector<std::uint8_t> file = SampleVgaFile();
  std::vector<std::uint8_t> picture(kVgaPictureBytes + 1);
  for (auto _ : state) {
    zorivan::DecodeCompressed(file, static_cast<std::int32_t>(kVgaPictureBytes), picture);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_DecodeOnly);

// A plain decoder for comparison: clear the picture, then copy each run
// that ends inside it with a call of the run's own length.
void BM_DecodePlain(benchmark::State& state) {
  const std::vector<std::uint8_t> file = SampleVgaFile();
  std::vector<std::uint8_t> picture(kVgaPictureBytes + 1);
  for (auto _ : state) {
    std::memset(picture.data(), 0, kVgaPictureBytes);
    std::uint16_t offset = 0;
    std::size_t position = 2;
    while (position + 1 < file.size()) {
      const std::uint8_t count = file[position + 1];
      offset = static_cast<std::uint16_t>(offset + file[position]);
      if (position + 2 + count > file.size()) break;
      if (static_cast<std::size_t>(offset) + count < kVgaPictureBytes) {
        std::memcpy(picture.data() + offset, file.data() + position + 2, count);
      }
      offset = static_cast<std::uint16_t>(offset + count);
      position += 2 + count;
    }
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_DecodePlain);

// The load over the floor, and the plain decoder over ours.
int Summarise(const bench::Times& times) {
  const double load = times.Real("BM_LoadAndShowCompressedVga");
  const double floor = times.Real("BM_FloorReadAndCopy");
  if (load <= 0 || floor <= 0 || times.Cpu("BM_FloorReadAndCopy") <= 0) return 0;
  std::printf("load and show / floor: %.2fx real time, %.2fx CPU time (aim: within 1.2x)\n",
              load / floor, times.Cpu("BM_LoadAndShowCompressedVga") / times.Cpu("BM_FloorReadAndCopy"));
  const double decode = times.Cpu("BM_DecodeOnly");
  const double plain = times.Cpu("BM_DecodePlain");
  if (decode > 0 && plain > 0) std::printf("plain decoder / decoder: %.2fx CPU time\n", plain / decode);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Summarise); }
