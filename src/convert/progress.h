// The progress bar of a batch on standard error: drawn over one line,
// cleared before any message is written and at the end.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace trazconv {

class ProgressBar {
 public:
  static constexpr int kCells = 30;

  ProgressBar(std::FILE* err, bool shown, std::size_t total)
      : err_(err), shown_(shown), total_(total) {}

  void Clear() {
    if (shown_ && drawn_) std::fputs("\r\x1b[K", err_);
    drawn_ = false;
  }
  void Draw(std::size_t done) {
    if (!shown_) return;
    const int filled = static_cast<int>(done * kCells / std::max<std::size_t>(total_, 1));
    std::string bar = "\r[";
    for (int cell = 0; cell < kCells; ++cell) bar += cell < filled ? '#' : '.';
    bar += "] " + std::to_string(done) + "/" + std::to_string(total_) + "\x1b[K";
    std::fputs(bar.c_str(), err_);
    std::fflush(err_);
    drawn_ = true;
  }

 private:
  std::FILE* err_ = nullptr;
  bool shown_ = false;
  std::size_t total_ = 0;
  bool drawn_ = false;
};

}  // namespace trazconv
