// Directory search (find first / find next over every entry) against a plain
// readdir of the same host directory, measured in the same run, in CPU time
// of the process (user and system), so that other work on the machine does
// not weigh on one side only. The counter
// x_readdir is the search's time per listing over the floor's: readdir of the
// names alone, nothing more. For the listings that must read every file's
// size and date, x_readdir_stat gives the time over readdir plus a stat of
// each name, the least any such listing costs. The BigO lines show how each
// grows with the number of files.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "platform/dos/dos.h"

namespace {

constexpr int kDriveC = 2;

// A directory of `count` empty files, a quarter of them with long names that
// need aliases, made once per size and removed at exit.
class BenchDirectory {
 public:
  explicit BenchDirectory(int count) : dir_("dos-bench-") {
    for (int i = 0; i < count; ++i) {
      std::string name = (i % 4 == 0) ? std::string("plot of the day ") : std::string("P");
      name += std::to_string(i);
      name += (i % 4 == 0) ? ".pic" : ".PIC";
      close(open((path() + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    // A listing is reused only once its directory has settled (has not
    // changed for a short while); one being filled has its names read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::string path() const { return dir_.path().string(); }

 private:
  bench::TempDir dir_;
};

const BenchDirectory& DirectoryOf(int count) {
  static std::map<int, std::unique_ptr<BenchDirectory>> directories;
  auto& slot = directories[count];
  if (!slot) slot = std::make_unique<BenchDirectory>(count);
  return *slot;
}

int ReadAll(const std::string& path, bool with_stat) {
  DIR* dir = opendir(path.c_str());
  int count = 0;
  struct stat st {};
  while (const dirent* e = readdir(dir)) {
    if (with_stat) fstatat(dirfd(dir), e->d_name, &st, 0);
    ++count;
  }
  closedir(dir);
  return count;
}

int ListAll(pc::Dos& dos, std::string_view pattern, std::uint8_t attribute,
            pc::SearchDetail detail = pc::SearchDetail::kFull) {
  pc::SearchRecord record;
  int count = 0;
  for (int error = dos.FindFirst(pattern, attribute, record, detail); error == 0;
       error = dos.FindNext(record)) {
    ++count;
  }
  return count;
}

pc::Dos DosOver(const std::string& path) { return pc::Dos(pc::Dos::DriveMap{{kDriveC, path}}); }

// Runs `listing` once per iteration and reports its time over the readdir
// floor's (and, with `also_stat_floor`, over readdir plus stat). Each
// iteration also makes one pass of each floor, outside the benchmark's
// timing, and the fastest pass of each side is compared, in CPU time of the
// process (user and system): the time a listing takes to run, without the
// time it waits for a core on a machine others share.
template <typename Listing>
void Measure(benchmark::State& state, bool also_stat_floor, Listing listing) {
  const std::string path = DirectoryOf(static_cast<int>(state.range(0))).path();
  enum Side { kListing, kReaddir, kReaddirStat };
  bench::SideBySide timer(bench::Clock::kProcessCpu);
  for (auto _ : state) {
    timer.Time(kListing, [&] { benchmark::DoNotOptimize(listing(path)); });
    state.PauseTiming();
    timer.Time(kReaddir, [&] { benchmark::DoNotOptimize(ReadAll(path, false)); });
    if (also_stat_floor) {
      timer.Time(kReaddirStat, [&] { benchmark::DoNotOptimize(ReadAll(path, true)); });
    }
    state.ResumeTiming();
  }
  state.counters["x_readdir"] = timer.Ratio(kListing, kReaddir);
  if (also_stat_floor) state.counters["x_readdir_stat"] = timer.Ratio(kListing, kReaddirStat);
  state.SetComplexityN(state.range(0));
}

// The floor: readdir alone.
void BM_Readdir(benchmark::State& state) {
  const std::string path = DirectoryOf(static_cast<int>(state.range(0))).path();
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(path, false));
  state.SetComplexityN(state.range(0));
}

// Every name through find first / find next, the directory listed before.
void BM_DosListing(benchmark::State& state) {
  const std::string path = DirectoryOf(static_cast<int>(state.range(0))).path();
  pc::Dos dos = DosOver(path);
  ListAll(dos, "*.*", 0);
  Measure(state, false, [&](const std::string&) { return ListAll(dos, "*.*", 0); });
}

// The first listing of a directory: names, aliases, sort, and every file's
// details from the host (each returned entry's size and date need a stat).
// Aim: x_readdir_stat at most 1.3.
void BM_DosListingFirst(benchmark::State& state) {
  Measure(state, true, [](const std::string& path) {
    pc::Dos dos = DosOver(path);
    return ListAll(dos, "*.*", 0);
  });
}

// The first listing of a directory for names and kinds only (the viewer's
// file list and directory listing): names, aliases and sort, nothing read
// from the host for the files. Aim: x_readdir at most 2.5.
void BM_DosListingFirstNames(benchmark::State& state) {
  Measure(state, false, [](const std::string& path) {
    pc::Dos dos = DosOver(path);
    return ListAll(dos, "*.*", 0, pc::SearchDetail::kNamesAndKinds);
  });
}

// One step of a clean-up walk in a directory not seen before, as KORBLANE
// makes it: the work file by name, then every entry with subdirectories,
// reading nothing for any entry.
void BM_DosWalkStep(benchmark::State& state) {
  Measure(state, false, [](const std::string& path) {
    pc::Dos dos = DosOver(path);
    pc::SearchRecord record;
    benchmark::DoNotOptimize(dos.FindFirst("traz.trz", pc::attr::kAnyFile, record));
    return ListAll(dos, "*.*", pc::attr::kDirectory, pc::SearchDetail::kListed);
  });
}

// A name looked up in a directory already listed.
void BM_DosExactName(benchmark::State& state) {
  const std::string path = DirectoryOf(static_cast<int>(state.range(0))).path();
  pc::Dos dos = DosOver(path);
  ListAll(dos, "*.*", 0);
  for (auto _ : state) benchmark::DoNotOptimize(ListAll(dos, "P7.PIC", 0));
  state.SetComplexityN(state.range(0));
}

#define SIZES Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Readdir)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_DosListing)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_DosListingFirst)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_DosListingFirstNames)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_DosWalkStep)->SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_DosExactName)->SIZES->Complexity(benchmark::o1);

}  // namespace

BENCHMARK_MAIN();
