/*
 * Provides the helpers the benchmark programs share. TempDir makes a directory with mkdtemp and
 * removes it recursively when destroyed, and MovieFiles fills such a directory with compressed VGA
 * plots to act as drive C:. RunQuietly spawns a command with its output discarded, and SideBySide
 * keeps the fastest timed pass of each side. Main runs the benchmarks through CollectingReporter,
 * which records each clean run's per-iteration times in a Times object. The program's summary then
 * reads those times by name after the table has been printed.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "picture/picture_encoder.h"
#include "picture_maker/canvas.h"
#include "picture_maker/plot.h"

extern char** environ;

namespace bench {

TempDir::TempDir(std::string_view prefix) {
  std::string templ =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp rewrites the six X characters in place; on failure path_ stays empty, which the
  // destructor and MovieFiles both test.
  if (mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> VgaPlot(int phase) {
  picture_maker::Canvas canvas(picture_maker::Layout::kVga);
  picture_maker::DrawPlot(canvas,
                          {{picture_maker::Curve::kSine, picture_maker::Curve::kParabola}, phase});
  return canvas.bytes();
}

std::vector<std::uint8_t> CompressedVgaPlot(std::span<const std::uint8_t> picture) {
  auto encoded = zorivan::EncodeCompressed(picture, kVgaTypeWord);
  if (!encoded) std::abort();  // a plot never sets the last byte
  return std::move(*encoded);
}

pc::Frame PlotLikeFrame(int shift, std::array<std::uint8_t, 3> ink,
                        std::array<std::uint8_t, 3> paper) {
  pc::Frame frame;
  frame.width = 640;
  frame.height = 480;
  frame.rgb.resize(640 * 480 * 3);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The first term draws a vertical line every 64 columns, starting at column `shift`, and the
      // second a horizontal line every 48 rows. With shift 1, x = 65 is on and x = 64 is not,
      // unless the row or curve term lights it.
      const bool on = x % 64 == shift || y % 48 == 0 || ((x * x / 97 + y + shift) % 53) == 0;
      const std::array<std::uint8_t, 3>& colour = on ? ink : paper;
      // Each pixel takes three bytes, row by row: x = 2, y = 1 starts at (640 + 2) * 3 = 1926.
      std::copy(colour.begin(), colour.end(), &frame.rgb[static_cast<std::size_t>((y * 640 + x) * 3)]);
    }
  }
  return frame;
}

MovieFiles::MovieFiles(std::string_view prefix, int count) : dir_(prefix) {
  // Without a directory no files are written and names_ stays empty.
  if (dir_.path().empty()) return;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.CMP", i);
    // File i is F%03d and gets phase i * 7: i = 7 writes F007.CMP with a 49-degree plot.
    WriteFile(dir_.path() / name, CompressedVgaPlot(VgaPlot(i * 7)));
    names_.push_back(std::string("C:\\") + name);
  }
}

bool RunQuietly(std::vector<std::string> argv, bool quiet_errors) {
  std::vector<char*> pointers;
  // argv is taken by value so that data() yields the mutable char pointers posix_spawnp expects,
  // and they stay valid through the call.
  for (std::string& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions apply only in the child, so this process's own stdout is untouched.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet_errors) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int status = 0;
  // waitpid runs only after a successful spawn, and status is trusted only when it reaped that
  // child.
  const bool ran = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0 &&
                   waitpid(pid, &status, 0) == pid;
  posix_spawn_file_actions_destroy(&actions);
  return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SideBySide::Note(std::size_t side, double seconds) {
  // New slots start at infinity to mean never timed: Note(2, 0.5) on an empty record gives [inf,
  // inf, 0.5].
  if (fastest_.size() <= side) fastest_.resize(side + 1, std::numeric_limits<double>::infinity());
  fastest_[side] = std::min(fastest_[side], seconds);
}

double SideBySide::Fastest(std::size_t side) const {
  return side < fastest_.size() ? fastest_[side] : std::numeric_limits<double>::infinity();
}

double SideBySide::Ratio(std::size_t side, std::size_t base) const {
  const double top = Fastest(side);
  const double bottom = Fastest(base);
  if (top == std::numeric_limits<double>::infinity() ||
      bottom == std::numeric_limits<double>::infinity() || bottom <= 0) {
    return 0;
  }
  return top / bottom;
}

double SideBySide::Now() const {
  if (clock_ == Clock::kProcessCpu) {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Times::Add(const std::string& name, double real_seconds, double cpu_seconds) {
  real_[name] = real_seconds;
  cpu_[name] = cpu_seconds;
}

double Times::Real(std::string_view name) const { return Find(real_, name); }
double Times::Cpu(std::string_view name) const { return Find(cpu_, name); }

double Times::Find(const std::map<std::string, double>& times, std::string_view name) {
  for (const auto& [full_name, seconds] : times) {
    // A match is exact or the name followed by '/': "BM_Movie" matches "BM_Movie/real_time" but
    // not "BM_MovieWindow". The map is sorted, so the first match in name order wins.
    if (full_name == name ||
        (full_name.size() > name.size() && full_name.starts_with(name) && full_name[name.size()] == '/')) {
      return seconds;
    }
  }
  return 0;
}

namespace {

// The console table, keeping each run's times an iteration for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Errored runs stay out of Times, so a summary reads 0 for them; a positive count also keeps
      // the division below defined.
      if (run.error_occurred || run.iterations <= 0) continue;
      const auto iterations = static_cast<double>(run.iterations);
      times.Add(run.benchmark_name(), run.real_accumulated_time / iterations,
                run.cpu_accumulated_time / iterations);
    }
    // The base class prints the console table after the times are kept.
    ConsoleReporter::ReportRuns(runs);
  }
  Times times;
};

}  // namespace

int Main(int argc, char** argv, const Summary& summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The summary sees the collected times only after every benchmark has run; with no summary the
  // exit code is 0.
  return summary ? summary(reporter.times) : 0;
}

}  // namespace bench
