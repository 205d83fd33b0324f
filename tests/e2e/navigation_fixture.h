// Fixture and helpers for the navigation tests of the real zorivan
// executable: pictures on a temporary C: drive, runs that return dumps, and
// readers of slot lines, modes, colours and listing rows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace e2e {

// One dump: 25 text rows and the mode line.
using Dump = std::vector<std::string>;

namespace navigation {

// A raw picture's kind is its length: 16384 cga, 32767 herc_ega (ega on a
// vga adapter), 38559 vga.
inline const std::string kRawCga(16384, '\x0F');
inline const std::string kRawEga(32767, '\x33');
inline const std::string kRawVga(38559, '\x01');
// Compressed vga: TypeWord 38559 (969Fh), then one record of two bytes.
inline const std::string kCompressedVga("\x9F\x96\x00\x02\xFF\xFF", 6);
// A compressed file whose TypeWord (1234h) is no kind of picture.
inline const std::string kNotAPicture("\x34\x12\x00\x02\xFF\xFF", 6);
inline const std::string kEnviron = "vga\r\n\r\n\r\n15\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// A picture argument that matches nothing: with the configuration directory
// alone the viewer would load every picture of the directory at start-up.
inline const std::string kNoMatch = "nomatch";

constexpr int kFirstCommandRow = 17;  // row 18, as an index into a dump
constexpr int kLastCommandRow = 23;   // row 24

// Row index of slot k's line in a dump of the list screen.
inline int SlotRow(int slot) { return slot + 6; }

// "F 1    C:\A.PIC": the slot line as the list screen draws it.
inline std::string SlotLine(int slot, const std::string& file_name) {
  std::string line = slot == 10 ? "F10" : "F " + std::to_string(slot);
  return file_name.empty() ? line : line + "    " + file_name;
}

// The mode word of a dump's last line.
inline std::string ModeOf(const Dump& dump) {
  const std::string& line = dump[25];
  const std::size_t start = line.find("mode=") + 5;
  return line.substr(start, line.find(' ', start) - start);
}

// Whether one of the CommandWindow's rows of `dump` reads exactly `text`.
inline bool CommandWindowShows(const Dump& dump, const std::string& text) {
  for (int row = kFirstCommandRow; row <= kLastCommandRow; ++row) {
    if (dump[row] == text) return true;
  }
  return false;
}

// The rows of `dump`, one a line, for failure messages.
inline std::string Joined(const Dump& dump) {
  std::string text;
  for (const std::string& row : dump) text += row + "\n";
  return text;
}

// One step of a paging script: its keys, and the file that slot 1 then holds.
struct PageStep {
  const char* keys;
  const char* slot_one;
};

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override { drive_.Write("environ.par", kEnviron); }

  RunResult Run(const std::vector<std::string>& arguments, const std::string& script,
                const std::string& cwd = "") {
    return drive_.Run(ZORIVAN_EXE, arguments, script, cwd);
  }

  // Runs `script` and returns its dumps, failing unless the program ended
  // with exit code 0 after at least `expected` dumps (the closing one
  // included).
  std::vector<Dump> RunDumps(const std::string& script, std::size_t expected,
                             const std::string& cwd = "") {
    // environ.par lies at the drive's root; `cwd` is at most one level down.
    RunResult run = Run({cwd.empty() ? "." : "..", kNoMatch}, script, cwd);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<Dump> dumps = Dumps(run.out);
    EXPECT_GE(dumps.size(), expected) << run.out;
    if (dumps.size() < expected) dumps.resize(expected, Dump(26, ""));
    return dumps;
  }

  // A link to nothing: listed as a file, but opening it fails with error 2.
  void WriteDanglingLink(const std::string& name) {
    std::filesystem::create_symlink(drive_.root() / "gone.bin", drive_.root() / name);
  }

  // Runs the steps, each followed by Space (the list screen) and a dump, and
  // checks slot 1's line after each.
  void ExpectPageSteps(const std::vector<PageStep>& steps) {
    std::string script;
    for (const PageStep& step : steps) script += std::string(step.keys) + " Space dump ";
    std::vector<Dump> dumps = RunDumps(script + "q", steps.size() + 1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(dumps[i][SlotRow(1)], SlotLine(1, steps[i].slot_one))
          << "after step " << i + 1 << " (" << steps[i].keys << ")\n"
          << Joined(dumps[i]);
    }
  }

  Drive drive_;
};

// The colour blocks of an output: 25 lines of 80 cells, two hex digits each.
inline std::vector<std::vector<std::string>> ColourBlocks(const std::string& out) {
  std::vector<std::vector<std::string>> blocks;
  std::vector<std::string> block;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const bool cells = line.size() == 160 &&
                       line.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (cells) {
      block.push_back(line);
      if (block.size() == 25) {
        blocks.push_back(std::move(block));
        block.clear();
      }
    } else {
      block.clear();
    }
    start = end + 1;
  }
  return blocks;
}

// The attribute of the cell at 1-based `column`, `row`.
inline std::string CellColour(const std::vector<std::string>& block, int column, int row) {
  return block[row - 1].substr((column - 1) * 2, 2);
}

// Three compressed vga pictures, A.CMP to C.CMP, the movie's default mask.
class MovieTest : public NavigationTest {
 protected:
  void SetUp() override {
    NavigationTest::SetUp();
    for (const char* name : {"a.cmp", "b.cmp", "c.cmp"}) drive_.Write(name, kCompressedVga);
  }

  // Runs `start` (which starts a movie) and then for each stop time a timed
  // q, Space and a dump, then R for the next movie; returns slot 1's file
  // after each movie.
  std::vector<std::string> SlotOneAfterMovies(const std::string& start,
                                              const std::vector<int>& stops_ms) {
    std::string script = start;
    for (std::size_t i = 0; i < stops_ms.size(); ++i) {
      if (i > 0) script += " R";
      script += " +" + std::to_string(stops_ms[i]) + " q Space dump";
    }
    std::vector<Dump> dumps = RunDumps(script + " q", stops_ms.size() + 1);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < stops_ms.size(); ++i) names.push_back(dumps[i][SlotRow(1)]);
    return names;
  }
};

// Entries in 16-character columns, as the listing writes a row.
inline std::string ListingRow(const std::vector<std::string>& names) {
  std::string row;
  for (const std::string& name : names) {
    if (!row.empty()) row.resize(((row.size() + 15) / 16) * 16, ' ');
    row += name;
  }
  return row;
}

// Index of the row of `dump` that reads `text`, or -1.
inline int RowOf(const Dump& dump, const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (dump[row] == text) return row;
  }
  return -1;
}

}  // namespace navigation
}  // namespace e2e
