// The movie at frame delay 0 over 100 compressed VGA files on the headless
// machine, in frames per second, against the floor of reading and decoding
// the same files through the same DOS layer. Also checks that the movie
// allocates no memory after its first picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "picture/picture_format.h"
#include "platform/machine/machine.h"
#include "viewer/display/movie.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/store/picture_store.h"

namespace {

constexpr int kFiles = 100;

// The 100 movie files, written once into a temporary C: drive.
const bench::MovieFiles& Files() {
  static const bench::MovieFiles files("bench-movie-", kFiles);
  return files;
}

// Notes the heap's allocation count at every present of a graphics display.
class CountingFrontEnd final : public bench::ForwardingFrontEnd {
 public:
  using ForwardingFrontEnd::ForwardingFrontEnd;
  void Present(pc::Machine& m) override {
    if (m.adapter.mode() != pc::VideoMode::kText) allocations.push_back(m.heap.AllocationCount());
    ForwardingFrontEnd::Present(m);
  }

  std::vector<std::size_t> allocations;
};

// A key script of `count` Esc keys, each due `after_ms` after the one before.
std::string TimedEscapes(int count, int after_ms) {
  std::string script;
  for (int i = 0; i < count; ++i) {
    script += '+';
    script += std::to_string(after_ms);
    script += " Esc ";
  }
  return script;
}

// A VGA viewer whose disk file list holds the movie files. Each poll of the
// keyboard costs 1 ms of virtual clock and the frame delay is 0, so a key
// due 100 ms after the start stops the movie after exactly 100 frames.
struct MovieRig {
  std::ostringstream out;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<zorivan::Viewer> viewer;
  CountingFrontEnd* counter = nullptr;

  explicit MovieRig(const std::string& script) {
    machine = pc::MakeHeadlessMachine(script, out, Files().root().string());
    auto front_end = std::make_unique<CountingFrontEnd>(std::move(machine->front_end));
    counter = front_end.get();
    machine->front_end = std::move(front_end);
    viewer = std::make_unique<zorivan::Viewer>(*machine, std::vector<std::string>{"C:\\"});
    viewer->path_name = "C:\\";
    viewer->screen_type = "vga";
    viewer->file_spec = "*.cmp";
    zorivan::AllocateLoadBuffer(*viewer);
    for (int i = 0; i < kFiles; ++i) viewer->disk_file_list[i] = Files().names()[i];
    viewer->disk_file_count = kFiles;
    viewer->disk_list_pending = false;
  }
};

void BM_MovieFrameDelay0(benchmark::State& state) {
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MovieRig rig(TimedEscapes(1, kFiles));
    state.ResumeTiming();
    zorivan::PlayMovie(*rig.viewer, 0.0);
    state.PauseTiming();
    if (rig.viewer->disk_cursor != kFiles || !rig.viewer->status_message.empty()) {
      state.SkipWithError("the movie did not show the 100 files");
      break;
    }
    frames += kFiles;
    state.ResumeTiming();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieFrameDelay0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: open, read and decode each file, as the movie must, with no
// mode change, copy or keyboard test.
void BM_ReadAndDecodeFloor(benchmark::State& state) {
  MovieRig rig("");
  pc::Dos& dos = rig.machine->dos;
  std::vector<std::uint8_t> bytes(zorivan::kLoadBufferBytes);
  std::vector<std::uint8_t> picture(
      static_cast<std::size_t>(zorivan::BufferBytes(zorivan::AdapterKind::kVga)));
  std::int64_t frames = 0;
  for (auto _ : state) {
    for (const std::string& name : Files().names()) {
      pc::DosResult<pc::FileHandle> file = dos.Open(name);
      if (!file.ok()) {
        state.SkipWithError("cannot open a movie file");
        return;
      }
      pc::DosResult<std::uint32_t> size = dos.FileSize(file.value);
      const std::size_t wanted =
          std::min<std::size_t>(size.value % 65536, zorivan::kMaxCompressedRead);
      pc::DosResult<std::size_t> read = dos.Read(file.value, std::span(bytes).first(wanted));
      dos.Close(file.value);
      zorivan::DecodeCompressed(std::span<const std::uint8_t>(bytes).first(read.value),
                                zorivan::ScreenBytes(zorivan::AdapterKind::kVga), picture);
      benchmark::DoNotOptimize(picture.data());
    }
    frames += kFiles;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndDecodeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two movies on one machine: after the first picture no present may see a
// new allocation, and the second movie allocates nothing at all.
bool CheckNoAllocationAfterFirstPicture() {
  MovieRig rig(TimedEscapes(2, kFiles));
  zorivan::PlayMovie(*rig.viewer, 0.0);
  rig.machine->keyboard.Clear();
  zorivan::PlayMovie(*rig.viewer, 0.0);
  const std::vector<std::size_t>& counts = rig.counter->allocations;
  // Present 0 is the mode entry (driver allocated); present 1 the first
  // picture, after its buffer was allocated.
  if (counts.size() < 2 * kFiles) {
    std::printf("allocation check: only %zu presents\n", counts.size());
    return false;
  }
  for (std::size_t i = 2; i < counts.size(); ++i) {
    if (counts[i] != counts[1]) {
      std::printf("allocation check: allocation after present %zu (%zu -> %zu)\n", i, counts[1],
                  counts[i]);
      return false;
    }
  }
  std::printf("allocation check: no allocation after the first picture (%zu presents)\n",
              counts.size());
  return true;
}

// The movie's time over the floor's, then the allocation check.
int Summarise(const bench::Times& times) {
  const double movie = times.Real("BM_MovieFrameDelay0");
  const double floor = times.Real("BM_ReadAndDecodeFloor");
  if (movie > 0 && floor > 0) {
    std::printf("movie / floor time ratio: %.2f (aim: at most 1.5)\n", movie / floor);
  }
  return CheckNoAllocationAfterFirstPicture() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv, Summarise); }
