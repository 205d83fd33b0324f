// KORBLANE's walk against find(1) on the same generated tree: 20,000
// directories, 200,000 files, 2,000 of them work files; and on one flat
// directory of 200,000 files; with fd (fdfind, from the fd-find package)
// beside them when it is installed; KORBLANE with its read-ahead
// (PC_READAHEAD=1), and without as serial_ratio_to_find.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cleanup/screen.h"
#include "cleanup/tree_walk.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;

// The shape of a generated tree.
struct Shape {
  int top_directories = 0;
  int subdirectories_each = 0;
  int files_per_directory = 0;
  int work_file_every_nth = 0;  // directories
};
// 200 + 200 * 99 = 20,000 directories, 200,000 files, 2,000 work files.
constexpr Shape kDeepTree{200, 99, 10, 10};
// One directory of 200,000 files, one a work file.
constexpr Shape kFlatDirectory{1, 0, 200'000, 1};

// The generated tree, made once and removed at exit.
class Tree {
 public:
  explicit Tree(const Shape& shape)
      : dir_("korblane-bench-"),
        files_per_directory_(shape.files_per_directory),
        work_file_every_nth_(shape.work_file_every_nth) {
    if (root().empty()) return;
    int index = 0;
    for (int top = 0; top < shape.top_directories; ++top) {
      const fs::path top_dir = root() / ("plots" + std::to_string(top));
      AddDirectory(top_dir, index++);
      for (int sub = 0; sub < shape.subdirectories_each; ++sub) {
        AddDirectory(top_dir / ("run" + std::to_string(sub)), index++);
      }
    }
  }

  // Puts the work files back (in alternating case).
  void MakeWorkFiles() const {
    for (std::size_t i = 0; i < work_dirs_.size(); ++i) {
      std::ofstream(work_dirs_[i] / (i % 2 == 0 ? "traz.trz" : "TRAZ.TRZ")) << "work file";
    }
  }

  const fs::path& root() const { return dir_.path(); }
  std::size_t work_file_count() const { return work_dirs_.size(); }

 private:
  void AddDirectory(const fs::path& dir, int index) {
    fs::create_directories(dir);
    // The first file of every directory is ten bytes, the rest empty.
    for (int file = 0; file < files_per_directory_; ++file) {
      const bool work = (file == 0 && index % work_file_every_nth_ == 0);
      if (work) {
        work_dirs_.push_back(dir);
        continue;
      }
      std::ofstream(dir / ("plot" + std::to_string(file) + ".pic")) << (file == 0 ? "0123456789" : "");
    }
  }

  bench::TempDir dir_;
  int files_per_directory_ = 0;
  int work_file_every_nth_ = 1;
  std::vector<fs::path> work_dirs_;
};

Tree& SharedTree(const Shape& shape) {
  static Tree deep(kDeepTree);
  if (shape.subdirectories_each != 0) return deep;
  static Tree flat(kFlatDirectory);
  return flat;
}

std::size_t CountWorkFiles(const fs::path& root) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "traz.trz") ++count;
  }
  return count;
}

// Each iteration times KORBLANE with its read-ahead (the benchmark's own
// time) and, on the same tree with the work files made again, KORBLANE
// without it, find, then fd; the ratios are of the fastest run of each: on a
// shared machine the least time is the one least disturbed, and the tools
// are run alike, one after the other, each time.
void BM_KorblaneAgainstFind(benchmark::State& state, const Shape& shape) {
  Tree& tree = SharedTree(shape);
  if (tree.root().empty()) {
    state.SkipWithError("cannot make the tree");
    return;
  }
  unsetenv("PC_DRIVES");  // C: is the host root, so the host path is a DOS path
  enum Side { kKorblane, kSerial, kFind, kFd };
  bench::SideBySide timer(bench::Clock::kWall);
  double korblane_seconds = 0;
  double find_seconds = 0;
  double fd_seconds = 0;
  bool fd_ran = true;
  for (auto _ : state) {
    tree.MakeWorkFiles();
    bool ran = false;
    setenv("PC_READAHEAD", "1", 1);
    const double korblane =
        timer.Time(kKorblane, [&] { ran = bench::RunQuietly({KORBLANE_EXE, tree.root().string()}); });
    state.SetIterationTime(korblane);
    korblane_seconds += korblane;
    if (!ran || CountWorkFiles(tree.root()) != 0) {
      state.SkipWithError("KORBLANE failed or left work files");
      return;
    }
    tree.MakeWorkFiles();
    setenv("PC_READAHEAD", "0", 1);
    timer.Time(kSerial, [&] { ran = bench::RunQuietly({KORBLANE_EXE, tree.root().string()}); });
    unsetenv("PC_READAHEAD");
    if (!ran || CountWorkFiles(tree.root()) != 0) {
      state.SkipWithError("KORBLANE without read-ahead failed or left work files");
      return;
    }
    tree.MakeWorkFiles();
    find_seconds += timer.Time(kFind, [&] {
      bench::RunQuietly({"find", tree.root().string(), "-iname", "traz.trz", "-delete"});
    });
    if (fd_ran) {
      tree.MakeWorkFiles();
      // Every file (hidden and ignored ones too) whose whole name is the work
      // file in any case, removed in batches.
      fd_seconds += timer.Time(kFd, [&] {
        fd_ran = bench::RunQuietly({"fdfind", "--unrestricted", "--ignore-case", "--glob", "--type",
                                    "f", "traz.trz", tree.root().string(), "-X", "rm"});
      });
      fd_ran = fd_ran && CountWorkFiles(tree.root()) == 0;
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["work_files"] = static_cast<double>(tree.work_file_count());
  state.counters["find_s"] = find_seconds / iterations;
  state.counters["korblane_s"] = korblane_seconds / iterations;
  state.counters["ratio_to_find"] = timer.Ratio(kKorblane, kFind);
  // Without the read-ahead: the walk of one thread alone.
  state.counters["serial_ratio_to_find"] = timer.Ratio(kSerial, kFind);
  if (fd_ran) {
    state.counters["fd_s"] = fd_seconds / iterations;
    state.counters["fd_ratio_to_find"] = timer.Ratio(kFd, kFind);
    state.counters["ratio_to_fd"] = timer.Ratio(kKorblane, kFd);
    // KORBLANE as it runs by default, without the read-ahead.
    state.counters["serial_ratio_to_fd"] = timer.Ratio(kSerial, kFd);
  }
  // One walk in process, for the CPU time of the walk's thread and of the
  // read-ahead's.
  tree.MakeWorkFiles();
  pc::Dos dos;
  dos.SetReadAhead(true);
  std::ostringstream out;
  korblane::Screen screen(out, korblane::ScreenOptions{});
  timespec before{};
  timespec after{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
  korblane::CleanDirectory(dos, tree.root().string() + "/", screen);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
  const auto ms = [](const timespec& t) { return t.tv_sec * 1e3 + t.tv_nsec / 1e6; };
  state.counters["walk_cpu_ms"] = ms(after) - ms(before);
  state.counters["worker_cpu_ms"] = static_cast<double>(dos.ReadAheadStatistics().worker_cpu_ns) / 1e6;
  state.counters["read_ahead_used"] = static_cast<double>(dos.ReadAheadStatistics().taken);
}
BENCHMARK_CAPTURE(BM_KorblaneAgainstFind, tree, kDeepTree)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_KorblaneAgainstFind, flat, kFlatDirectory)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
