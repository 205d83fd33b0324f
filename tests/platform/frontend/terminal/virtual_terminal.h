// Test support: a terminal emulator (libvterm) that output is fed into, read
// back as characters, colours and cursor.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/pc.h"

namespace pc::terminal::testing {

// Wraps one libvterm terminal for tests: bytes go in through Feed and are read back per cell as
// text, colours and reverse video, along with the cursor, the bell count and any bytes the
// terminal writes back.
class VirtualTerminal {
 public:
  // Callbacks are registered before vterm_screen_reset, so property changes made during the reset
  // already reach cursor_visible_. Every callback gets `this` as its user pointer, which is why
  // the object cannot be copied.
  VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      // Only cursor visibility is recorded; every property, including ignored ones, returns 1.
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VirtualTerminal*>(user)->cursor_visible_ = value->boolean;
      return 1;
    };
    callbacks_.bell = [](void* user) {
      ++static_cast<VirtualTerminal*>(user)->bells_;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    // Bytes the terminal sends back, such as answers to queries fed in, pile up in replies_ until
    // TakeReplies empties it.
    vterm_output_set_callback(
        vt_, [](const char* bytes, size_t size, void* user) { static_cast<VirtualTerminal*>(user)->replies_.append(bytes, size); },
        this);
  }
  // vt_ is freed exactly once here; copying is deleted so no second object frees it again.
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int rows, int columns) {
    // columns_ is stored because Text uses it as the default end of a row.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }

  // The colours of cells nothing has coloured (a default xterm: black on white).
  void SetDefaultColours(const std::array<std::uint8_t, 3>& foreground,
                         const std::array<std::uint8_t, 3>& background) {
    VTermColor fg{};
    VTermColor bg{};
    vterm_color_rgb(&fg, foreground[0], foreground[1], foreground[2]);
    vterm_color_rgb(&bg, background[0], background[1], background[2]);
    // Set on the state, these become what default-coloured cells convert to in Colour.
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
  }

  // What the terminal answered (Device Attributes and the like), taken.
  std::string TakeReplies() { return std::exchange(replies_, std::string()); }

  // The characters of `row` (from 0), columns [from, to), as UTF-8.
  std::string Text(int row, int from = 0, int to = -1) const {
    // With a negative `to`, the whole row is read, e.g. columns 0 to 79 on an 80-column terminal.
    if (to < 0) to = columns_;
    std::string text;
    for (int column = from; column < to; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      // An empty cell becomes a space so character positions match columns. Only the cell's first
      // code point is kept, and it is encoded by Utf8.
      text += cell.chars[0] == 0 ? std::string(" ") : Utf8(cell.chars[0]);
    }
    return text;
  }
  // Text of `row` without trailing blanks.
  std::string Row(int row) const {
    std::string text = Text(row);
    // On an all-blank row, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased and "" is returned.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  using Rgb = std::array<std::uint8_t, 3>;
  // Arguments are column then row, while VTermPos is built row first.
  Rgb Foreground(int column, int row) const { return Colour(column, row, true); }
  Rgb Background(int column, int row) const { return Colour(column, row, false); }

  // Whether the cell is drawn in reverse video (foreground and background swapped).
  bool Reverse(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell.attrs.reverse;
  }

  int CursorColumn() const { return Cursor().col; }
  int CursorRow() const { return Cursor().row; }
  bool CursorVisible() const { return cursor_visible_; }
  int Bells() const { return bells_; }

 private:
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  Rgb Colour(int column, int row, bool foreground) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    // The cell's colour is copied and then converted, so default or indexed colours resolve to RGB
    // through the screen's palette and default colours.
    VTermColor colour = foreground ? cell.fg : cell.bg;
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }

  int rows_ = 0;
  int columns_ = 0;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  // Stays true until the terminal reports the cursor hidden.
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::string replies_;
};

}  // namespace pc::terminal::testing
