// KORBLANE's walk against find(1) on the same generated tree: 20,000
// directories, 200,000 files, 2,000 of them work files; and on one flat
// directory of 200,000 files; with fd (fdfind, from the fd-find package)
// beside them when it is installed; KORBLANE with its read-ahead
// (PC_READAHEAD=1), and without as serial_ratio_to_find.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "cleanup/screen.h"
#include "cleanup/tree_walk.h"
#include "platform/dos/dos.h"

extern char** environ;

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
  explicit Tree(const Shape& shape) {
    files_per_directory_ = shape.files_per_directory;
    work_file_every_nth_ = shape.work_file_every_nth;
    std::string templ = (fs::temp_directory_path() / "korblane-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) return;
    root_ = templ;
    int index = 0;
    for (int top = 0; top < shape.top_directories; ++top) {
      const fs::path top_dir = root_ / ("plots" + std::to_string(top));
      AddDirectory(top_dir, index++);
      for (int sub = 0; sub < shape.subdirectories_each; ++sub) {
        AddDirectory(top_dir / ("run" + std::to_string(sub)), index++);
      }
    }
  }
  ~Tree() {
    if (!root_.empty() && root_.filename().string().starts_with("korblane-bench-")) {
      std::error_code ignored;
      fs::remove_all(root_, ignored);
    }
  }

  // Puts the 2,000 work files back (in alternating case).
  void MakeWorkFiles() const {
    for (std::size_t i = 0; i < work_dirs_.size(); ++i) {
      std::ofstream(work_dirs_[i] / (i % 2 == 0 ? "traz.trz" : "TRAZ.TRZ")) << "work file";
    }
  }

  const fs::path& root() const { return root_; }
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

  fs::path root_;
  std::vector<fs::path> work_dirs_;
  int files_per_directory_ = 0;
  int work_file_every_nth_ = 1;
};

Tree& SharedTree(const Shape& shape) {
  static Tree deep(kDeepTree);
  if (shape.subdirectories_each != 0) return deep;
  static Tree flat(kFlatDirectory);
  return flat;
}

// Runs `argv` with its output discarded; returns the seconds it took, or -1
// when it could not be started or failed.
double TimedRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  if (started) waitpid(pid, &status, 0);
  const auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(stop - start).count();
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
void BM_KorblaneAgainstFind(benchmark::State& state, const Shape& shape) {
  Tree& tree = SharedTree(shape);
  if (tree.root().empty()) {
    state.SkipWithError("cannot make the tree");
    return;
  }
  unsetenv("PC_DRIVES");  // C: is the host root, so the host path is a DOS path
  double korblane_seconds = 0;
  double find_seconds = 0;
  double fd_seconds = 0;
  double korblane_best = 1e9;
  double find_best = 1e9;
  double fd_best = 1e9;
  bool fd_ran = true;
  double serial_best = 1e9;
  for (auto _ : state) {
    tree.MakeWorkFiles();
    setenv("PC_READAHEAD", "1", 1);
    const double korblane = TimedRun({KORBLANE_EXE, tree.root().string()});
    state.SetIterationTime(korblane);
    korblane_seconds += korblane;
    korblane_best = std::min(korblane_best, korblane);
    if (CountWorkFiles(tree.root()) != 0) {
      state.SkipWithError("KORBLANE left work files");
      return;
    }
    tree.MakeWorkFiles();
    setenv("PC_READAHEAD", "0", 1);
    serial_best = std::min(serial_best, TimedRun({KORBLANE_EXE, tree.root().string()}));
    unsetenv("PC_READAHEAD");
    tree.MakeWorkFiles();
    const double find = TimedRun({"find", tree.root().string(), "-iname", "traz.trz", "-delete"});
    find_seconds += find;
    find_best = std::min(find_best, find);
    if (fd_ran) {
      tree.MakeWorkFiles();
      // Every file (hidden and ignored ones too) whose whole name is the work
      // file in any case, removed in batches.
      const double fd = TimedRun({"fdfind", "--unrestricted", "--ignore-case", "--glob", "--type",
                                  "f", "traz.trz", tree.root().string(), "-X", "rm"});
      fd_ran = fd >= 0 && CountWorkFiles(tree.root()) == 0;
      fd_seconds += fd;
      fd_best = std::min(fd_best, fd);
    }
  }
  state.counters["work_files"] = static_cast<double>(tree.work_file_count());
  state.counters["find_s"] = find_seconds / static_cast<double>(state.iterations());
  state.counters["korblane_s"] = korblane_seconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_find"] = find_best > 0 ? korblane_best / find_best : 0;
  // Without the read-ahead: the walk of one thread alone.
  state.counters["serial_ratio_to_find"] = find_best > 0 ? serial_best / find_best : 0;
  if (fd_ran) {
    state.counters["fd_s"] = fd_seconds / static_cast<double>(state.iterations());
    state.counters["fd_ratio_to_find"] = find_best > 0 ? fd_best / find_best : 0;
    state.counters["ratio_to_fd"] = fd_best > 0 ? korblane_best / fd_best : 0;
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
