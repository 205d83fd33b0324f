// What the benchmarks share, so that each of them shows only what it
// measures and against which floor or peer:
//
//   bench::TempDir dir("bench-load-");            // removed with its files
//   bench::SideBySide timer(bench::Clock::kWall);
//   for (auto _ : state) {
//     timer.Time(kOurs, [&] { Load(); });
//     timer.Time(kFloor, [&] { ReadAndCopy(); });
//   }
//   state.counters["x_floor"] = timer.Ratio(kOurs, kFloor);
//
// and a `main` that prints each program's summary lines after the table:
//
//   int main(int argc, char** argv) { return bench::Main(argc, argv, Summarise); }
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/frontend/frontend.h"

namespace bench {

// A fresh directory under the system's temporary directory, its name
// `prefix` plus six random characters, removed with everything in it when
// the object goes. path() is empty when it could not be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, replacing it.
void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The TypeWord of the VGA plots below: the whole 38,559-byte picture.
inline constexpr std::uint16_t kVgaTypeWord = 38559;

// A VGA plot (a sine and a parabola shifted by `phase` degrees) as video
// memory: the picture maker's canvas bytes.
std::vector<std::uint8_t> VgaPlot(int phase);
// The compressed picture file of `picture`, a VGA plot (a plot never sets
// the picture's last byte, so it always encodes).
std::vector<std::uint8_t> CompressedVgaPlot(std::span<const std::uint8_t> picture);

// A 640 x 480 plot-like frame for the front ends' drawing: a grid and a
// curve in `ink` on `paper`, both moved `shift` pixels along, so that two
// shifts make two different pictures.
pc::Frame PlotLikeFrame(int shift, std::array<std::uint8_t, 3> ink,
                        std::array<std::uint8_t, 3> paper);

// A movie's files: `count` compressed VGA plots F000.CMP, F001.CMP... (each
// plot 7 degrees on from the one before) in a temporary directory, made once
// and removed at exit; the directory serves as drive C:.
class MovieFiles {
 public:
  MovieFiles(std::string_view prefix, int count);

  const std::filesystem::path& root() const { return dir_.path(); }
  // C:\F000.CMP, C:\F001.CMP...
  const std::vector<std::string>& names() const { return names_; }

 private:
  TempDir dir_;
  std::vector<std::string> names_;
};

// Runs `argv` (found on PATH) with standard output, and with `quiet_errors`
// standard error, sent to /dev/null; true when it ran and exited with 0.
bool RunQuietly(std::vector<std::string> argv, bool quiet_errors = false);

// Which clock SideBySide reads.
enum class Clock {
  kWall,        // steady real time: what a user waits, child processes included
  kProcessCpu,  // CPU time of this process (user and system): the time its
                // work takes, without the time it waits for a core
};

// Times the sides of a comparison run alternately, one pass of each side an
// iteration, and keeps the fastest pass of each: on a shared machine the
// least time is the one least disturbed, and every side is sampled alike,
// side by side. Sides are numbered from 0 by the caller.
class SideBySide {
 public:
  explicit SideBySide(Clock clock = Clock::kWall) : clock_(clock) {}

  // Runs `pass` once on side `side`, timed; returns the seconds it took.
  template <typename Pass>
  double Time(std::size_t side, Pass&& pass) {
    const double start = Now();
    std::forward<Pass>(pass)();
    const double seconds = Now() - start;
    Note(side, seconds);
    return seconds;
  }
  // Keeps `seconds`, a time taken of side `side` some other way.
  void Note(std::size_t side, double seconds);

  // The fastest pass of `side`; infinity when it was never timed.
  double Fastest(std::size_t side) const;
  // Fastest(side) over Fastest(base); 0 when either side was never timed.
  double Ratio(std::size_t side, std::size_t base) const;

 private:
  double Now() const;

  Clock clock_;
  std::vector<double> fastest_;
};

// Forwards every call to the front end it wraps. A benchmark that watches
// the machine (counts presents, stops a run) derives from it and overrides
// only what it watches, calling the base to go on.
class ForwardingFrontEnd : public pc::FrontEnd {
 public:
  explicit ForwardingFrontEnd(std::unique_ptr<pc::FrontEnd> inner) : inner_(std::move(inner)) {}
  void Start(pc::Machine& machine) override { inner_->Start(machine); }
  void WaitForKey(pc::Machine& machine) override { inner_->WaitForKey(machine); }
  void Poll(pc::Machine& machine) override { inner_->Poll(machine); }
  void Delay(pc::Machine& machine, std::uint32_t delay_ms) override {
    inner_->Delay(machine, delay_ms);
  }
  void Present(pc::Machine& machine) override { inner_->Present(machine); }
  void Bell(pc::Machine& machine) override { inner_->Bell(machine); }
  void Finish(pc::Machine& machine) override { inner_->Finish(machine); }

 private:
  std::unique_ptr<pc::FrontEnd> inner_;
};

// Real and CPU seconds an iteration of each benchmark that ran without
// error, by the benchmark's full name ("BM_Movie/real_time").
class Times {
 public:
  void Add(const std::string& name, double real_seconds, double cpu_seconds);
  // The first benchmark named `name` or `name/...`; 0 when none ran.
  double Real(std::string_view name) const;
  double Cpu(std::string_view name) const;
  // Every benchmark with its real seconds an iteration.
  const std::map<std::string, double>& real() const { return real_; }

 private:
  static double Find(const std::map<std::string, double>& times, std::string_view name);
  std::map<std::string, double> real_;
  std::map<std::string, double> cpu_;
};

// Lines a program prints after the table, from the times of the run; its
// result is the program's exit code.
using Summary = std::function<int(const Times&)>;

// Google Benchmark's main with the usual console table, then `summary`
// (when given): the ratios of the program and their aims.
int Main(int argc, char** argv, const Summary& summary = {});

}  // namespace bench
