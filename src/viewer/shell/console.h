// The PC text console the viewer writes and reads through: windows, colours,
// cursor, wrapping and scrolling, line input and keys, over the platform's
// cell screen and keyboard. Ctrl-Break is noticed at every key read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

namespace zorivan {

class Console {
 public:
  explicit Console(pc::Machine& machine);

  // Text window in screen coordinates from 1; ignored when reversed or off
  // screen; the cursor goes to its top-left corner.
  void Window(int x1, int y1, int x2, int y2);
  void TextColor(int colour);       // 0-15
  void TextBackground(int colour);  // low three bits count
  void ClrScr();                    // the window, in the current colours
  void ClrEol();                    // cursor to the window's right edge; cursor stays
  void GotoXY(int column, int row);  // within the window; outside is ignored
  int WhereX() const;               // within the window, from 1
  int WhereY() const;

  // Writes at the cursor, right-aligned in `width` (0 = as is). CR, LF,
  // backspace and bell (7) act; text wraps; a line end on the bottom row
  // scrolls the window.
  void Write(std::string_view text, int width = 0);
  void Write(char character, int width = 0);
  void WriteInt(long value, int width = 0);
  void WriteLn(std::string_view text = {});

  // Line input: echoed; printable characters added (at most 126), Backspace
  // removes the last, Esc removes all, Enter ends (echoed as a line end).
  std::string ReadLine();
  // Reads a string: a line, cut to `max_length`.
  std::string ReadString(std::size_t max_length);
  // Reads a real number: blanks and empty lines are skipped (further lines
  // are read); the rest of the line is dropped; bad text is run-time error 106.
  double ReadReal();

  // One BIOS character (extended key = 0, then its scan code); waits.
  std::uint8_t ReadKey();
  // True while a key is waiting; consumes nothing.
  bool KeyPressed();
  void Delay(std::uint32_t delay_ms);

  std::uint8_t attribute() const { return attribute_; }
  int window_left() const { return x1_; }
  int window_top() const { return y1_; }
  int window_right() const { return x2_; }
  int window_bottom() const { return y2_; }

  pc::Machine& machine() { return machine_; }

 private:
  // Ctrl-Break pending: "^C", a line end, and run-time error 255.
  void CheckBreak();
  // One character at the cursor: bell, backspace, LF and CR act; others are
  // stored, with wrapping and scrolling. No Ctrl-Break check, no redraw.
  void PutRaw(std::uint8_t character);
  // Next row of the window, scrolling it up on its bottom row.
  void LineFeed();
  // Steps back one cell (to the row above after a wrap) and blanks it.
  void EraseBack();
  // Blanks `row` (from 0) from `from_column` (from 0) to the window's right edge.
  void BlankRow(int row, int from_column);
  void SetCursor(int column, int row);  // absolute, from 0
  // The screen changed: tells the front end.
  void Changed();

  pc::Machine& machine_;
  int x1_ = 1, y1_ = 1, x2_ = pc::kTextColumns, y2_ = pc::kTextRows;  // from 1
  std::uint8_t attribute_ = 0x07;
};

}  // namespace zorivan
