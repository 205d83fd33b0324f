#include "cleanup/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace korblane {

namespace {
// ANSI "erase in line", from the cursor to the end of the row.
constexpr std::string_view kClearToEndOfRow = "\x1b[K";
}  // namespace

ScreenOptions ScreenOptionsFor(int fd) {
  ScreenOptions options;
  options.progress = isatty(fd) == 1;
  winsize size{};
  if (options.progress && ioctl(fd, TIOCGWINSZ, &size) == 0) options.columns = size.ws_col;
  return options;
}

Screen::Screen(std::ostream& out, ScreenOptions options) : out_(out), options_(options) {}

void Screen::Banner() { out_ << kBanner << '\n'; }

void Screen::Usage() {
  out_ << '\n';
  for (std::string_view line : kUsageLines) out_ << line << '\n';
  out_.flush();
}

void Screen::Searching(std::string_view dir) {
  if (!options_.progress) return;
  ReturnToColumnOne();
  std::string_view shown = dir;
  // A row that wrapped could not be taken back by a carriage return, so the
  // line keeps to one row (the last column stays free: some terminals wrap on
  // writing it). The path's tail is the part that tells where the walk is.
  if (options_.columns > kSearching.size() + 1) {
    std::size_t room = options_.columns - 1 - kSearching.size();
    if (shown.size() > room) shown = shown.substr(shown.size() - room);
  }
  out_ << kSearching << shown;
  ClearToEndOfRow();
  out_.flush();
}

void Screen::Removing(std::string_view dir, std::string_view file_name) {
  ReturnToColumnOne();
  // Always longer than the progress line it overwrites ("Removing " + dir +
  // name against "Searching " + dir, or that line cut shorter still).
  out_ << kRemoving << dir << file_name << '\n';
  out_.flush();
}

void Screen::Total(std::int64_t freed_bytes) {
  ReturnToColumnOne();
  out_ << freed_bytes << kBytesRecovered;
  ClearToEndOfRow();
  out_ << '\n';
  out_.flush();
}

void Screen::ReturnToColumnOne() {
  if (options_.progress) out_ << '\r';
}

void Screen::ClearToEndOfRow() {
  if (options_.progress) out_ << kClearToEndOfRow;
}

}  // namespace korblane
