// KORBLANE's screen output: the banner, the usage text, the progress line,
// the removal rows and the total, written to a host stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace korblane {

// The program's own texts, character for character.
inline constexpr std::string_view kBanner = "Korblane utility    --   Removes all traz.TRZ files";
inline constexpr std::string_view kUsageLines[] = {
    "Usage:    korblane [pathname]",
    " pathname  - directory to start searching through",
    "             the directory (and all subdirectories) are searched for",
    "             TRAZ.TRZ files and the files found are deleted",
};
inline constexpr std::string_view kSearching = "Searching ";
inline constexpr std::string_view kRemoving = "Removing ";
inline constexpr std::string_view kBytesRecovered = " Bytes recoverd";

// How the output is drawn.
struct ScreenOptions {
  // Draw the progress line (carriage return, clear to end of row): only
  // sensible when the output is a terminal.
  bool progress = false;
  // Width of the terminal; a progress line is cut to fit one row, so that a
  // carriage return can take it back completely. 0 = do not cut.
  std::size_t columns = 0;
};

// Progress on when `fd` is a terminal, cut to its width.
ScreenOptions ScreenOptionsFor(int fd);

// Writes the program's rows to `out`. Without progress the output is plain
// lines (banner, removal rows, total), fit for a pipe or a file.
class Screen {
 public:
  // `out` must outlive the screen.
  Screen(std::ostream& out, ScreenOptions options);

  // The banner line.
  void Banner();
  // An empty line and the four usage lines.
  void Usage();
  // The progress line for directory `dir` (terminal only).
  void Searching(std::string_view dir);
  // The removal row for the work file in `dir`; flushed, so that it stands
  // before any run-time report that follows a failed delete.
  void Removing(std::string_view dir, std::string_view file_name);
  // The total row, replacing what is left of the progress line.
  void Total(std::int64_t freed_bytes);

 private:
  // Carriage return, on a terminal only.
  void ReturnToColumnOne();
  // Clear to end of row, on a terminal only.
  void ClearToEndOfRow();

  std::ostream& out_;
  ScreenOptions options_{};
};

}  // namespace korblane
