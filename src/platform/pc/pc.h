// The PC's hardware as the programs see it: the 80 x 25 text screen of cells,
// the BIOS keyboard buffer, and the clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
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
  // Column and row from 0, inside the screen. Writing through At does not
  // bump `version`: whoever writes cells bumps it once the change is done.
  Cell& At(int column, int row) { return cells_[row * kTextColumns + column]; }
  const Cell& At(int column, int row) const { return cells_[row * kTextColumns + column]; }
  // Blanks every cell in `attribute` and bumps `version`; the cursor stays.
  void Clear(std::uint8_t attribute = 0x07);

  // Hardware cursor, from 0.
  int cursor_column = 0;
  int cursor_row = 0;
  bool cursor_visible = true;
  // Bumped on every change, so that front ends redraw only when needed:
  // Clear bumps it; code that writes cells or moves the cursor bumps it.
  std::uint64_t version = 0;

  // Row `row` as UTF-8 with trailing blanks removed (character 0 reads as a
  // blank); empty for a row outside the screen.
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
  // An ordinary key: its character.
  void PushChar(std::uint8_t character);
  // An extended key: 0, then its scan code.
  void PushExtended(std::uint8_t scan_code);
  // Ctrl-Break puts nothing in the buffer; it raises a flag.
  void PressCtrlBreak() { ctrl_break_ = true; }
  // True while a character is waiting; consumes nothing.
  bool Available() const { return !buffer_.empty(); }
  // Takes the next character; 0 when the buffer is empty (callers check
  // Available() first).
  std::uint8_t Take();
  // Throws away every waiting character.
  void Clear() { buffer_.clear(); }
  // Returns and clears the Ctrl-Break flag.
  bool TakeCtrlBreak();
  // Whether Ctrl-Break was pressed and not yet taken.
  bool CtrlBreakPending() const { return ctrl_break_; }
  // Characters waiting (an extended key counts two).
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

// Unicode code point of a code page 437 character: 0 is a blank, 1-31 and
// 127 their graphic forms.
char32_t Cp437ToUnicode(std::uint8_t character);
// Code page 437 character of a Unicode code point, if one shows it (the
// inverse of Cp437ToUnicode; U+0020 gives the blank 32).
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);
// UTF-8 of a code point (U+FFFD for a surrogate or a value past Unicode).
std::string Utf8(char32_t code_point);

}  // namespace pc
