// The PC's hardware as the programs see it: the 80 x 25 text screen of cells,
// the BIOS keyboard buffer, and the clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// One text cell: a code page 437 character and its attribute byte
// (background in bits 6-4, foreground in bits 3-0; bit 7 blink is unused).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
};

class TextScreen {
 public:
  // Column and row from 0.
  Cell& At(int column, int row) { return cells_[row * kTextColumns + column]; }
  const Cell& At(int column, int row) const { return cells_[row * kTextColumns + column]; }
  void Clear(std::uint8_t attribute = 0x07);

  // Hardware cursor, from 0.
  int cursor_column = 0;
  int cursor_row = 0;
  bool cursor_visible = true;
  // Bumped on every change, so that front ends redraw only when needed.
  std::uint64_t version = 0;

  // Row `row` as UTF-8 with trailing blanks removed.
  std::string RowText(int row) const;

 private:
  std::array<Cell, kTextColumns * kTextRows> cells_{};
};

// BIOS scan codes of the extended keys the programs use.
enum class ScanCode : std::uint8_t {
  kF1 = 59, kF10 = 68,
  kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
  kEnd = 79, kDown = 80, kPgDn = 81, kInsert = 82, kDelete = 83,
  kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104,
};

// The BIOS keyboard buffer: an ordinary key is its character, an extended
// key is 0 followed by its scan code.
class Keyboard {
 public:
  void PushChar(std::uint8_t character);
  void PushExtended(std::uint8_t scan_code);
  void PressCtrlBreak() { ctrl_break_ = true; }
  bool Available() const { return !buffer_.empty(); }
  // Takes the next character; only when Available().
  std::uint8_t Take();
  void Clear() { buffer_.clear(); }
  // Returns and clears the Ctrl-Break flag.
  bool TakeCtrlBreak();
  bool CtrlBreakPending() const { return ctrl_break_; }
  std::size_t Size() const { return buffer_.size(); }

 private:
  std::deque<std::uint8_t> buffer_;
  bool ctrl_break_ = false;
};

// Milliseconds of clock time: real for interactive front ends, virtual for
// the headless one. Front ends advance it.
struct Clock {
  std::uint64_t now_ms = 0;
};

// Unicode code point of a code page 437 character (graphic forms for 0-31).
char32_t Cp437ToUnicode(std::uint8_t character);
// UTF-8 of a code point.
std::string Utf8(char32_t code_point);

}  // namespace pc
