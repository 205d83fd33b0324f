// KORBLANE's walk against find(1) on the same generated tree: 20,000
// directories, 200,000 files, 2,000 of them work files; and fd (fdfind, from
// the fd-find package) beside them when it is installed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTopDirectories = 200;
constexpr int kSubdirectoriesEach = 99;    // 200 + 200 * 99 = 20,000 directories
constexpr int kFilesPerDirectory = 10;     // 200,000 files
constexpr int kWorkFileEveryNth = 10;      // 2,000 directories hold a work file

// The generated tree, made once and removed at exit.
class Tree {
 public:
  Tree() : dir_("korblane-bench-") {
    if (root().empty()) return;
    int index = 0;
    for (int top = 0; top < kTopDirectories; ++top) {
      const fs::path top_dir = root() / ("plots" + std::to_string(top));
      AddDirectory(top_dir, index++);
      for (int sub = 0; sub < kSubdirectoriesEach; ++sub) {
        AddDirectory(top_dir / ("run" + std::to_string(sub)), index++);
      }
    }
  }

  // Puts the 2,000 work files back (in alternating case).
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
    for (int file = 0; file < kFilesPerDirectory; ++file) {
      const bool work = (file == 0 && index % kWorkFileEveryNth == 0);
      if (work) {
        work_dirs_.push_back(dir);
        continue;
      }
      std::ofstream(dir / ("plot" + std::to_string(file) + ".pic")) << (file == 0 ? "0123456789" : "");
    }
  }

  bench::TempDir dir_;
  std::vector<fs::path> work_dirs_;
};

Tree& SharedTree() {
  static Tree tree;
  return tree;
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

// Each iteration times KORBLANE (the benchmark's own time) and, on the same
// tree with the work files made again, find, then fd; the ratios are
// KORBLANE's time over find's (aim: at most 0.8) and fd's over find's, of the
// fastest run of each: on a shared machine the least time is the one least
// disturbed, and the tools are run alike, one after the other, each time.
void BM_KorblaneAgainstFind(benchmark::State& state) {
  Tree& tree = SharedTree();
  if (tree.root().empty()) {
    state.SkipWithError("cannot make the tree");
    return;
  }
  unsetenv("PC_DRIVES");  // C: is the host root, so the host path is a DOS path
  enum Side { kKorblane, kFind, kFd };
  bench::SideBySide timer(bench::Clock::kWall);
  double korblane_seconds = 0;
  double find_seconds = 0;
  double fd_seconds = 0;
  bool fd_ran = true;
  for (auto _ : state) {
    tree.MakeWorkFiles();
    bool ran = false;
    const double korblane =
        timer.Time(kKorblane, [&] { ran = bench::RunQuietly({KORBLANE_EXE, tree.root().string()}); });
    state.SetIterationTime(korblane);
    korblane_seconds += korblane;
    if (!ran || CountWorkFiles(tree.root()) != 0) {
      state.SkipWithError("KORBLANE failed or left work files");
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
  if (fd_ran) {
    state.counters["fd_s"] = fd_seconds / iterations;
    state.counters["fd_ratio_to_find"] = timer.Ratio(kFd, kFind);
  }
}
BENCHMARK(BM_KorblaneAgainstFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
