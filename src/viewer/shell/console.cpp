/*
 * Keeps a text window (x1_ to y2_, counted from 1) and a colour attribute, and writes straight
 * into the machine's cell screen, whose cursor is counted from 0; hence the many "- 1" offsets.
 * PutRaw does the work for each character, and LineFeed scrolls only the window's rows. The public
 * write calls check Ctrl-Break first and end with Changed, which presents the screen once per
 * call. Key reads check Ctrl-Break before and after waiting. ReadLine builds echoed input from
 * ReadKey, and ReadString and ReadReal build on ReadLine.
 */
#include "viewer/shell/console.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/runtime/runtime.h"
#include "platform/runtime/text_file.h"

namespace zorivan {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kBlank = ' ';
// The line input of the run-time keeps at most this many characters.
constexpr std::size_t kMaxLineInput = 126;
// BIOS mode 3: 80 x 25 colour text.
constexpr std::uint8_t kColourTextMode = 3;

}  // namespace

Console::Console(pc::Machine& machine) : machine_(machine) {
  // The console starts in text mode: a graphics mode left by an earlier
  // program is replaced, a text mode stays.
  if (machine_.adapter.mode() != pc::VideoMode::kText) {
    machine_.adapter.BiosSetMode(kColourTextMode);
  }
}

void Console::Window(int x1, int y1, int x2, int y2) {
  // Example: Window(10, 5, 70, 20) takes effect, but Window(70, 5, 10, 20) or any corner off the
  // 1-based screen leaves the old window and cursor as they were.
  if (x1 < 1 || y1 < 1 || x2 > pc::kTextColumns || y2 > pc::kTextRows || x1 > x2 || y1 > y2) {
    return;
  }
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  SetCursor(x1_ - 1, y1_ - 1);
  Changed();
}

void Console::TextColor(int colour) {
  // Keeps the background bits 4-6, replaces the low nibble and clears bit 7; for example 0x1F with
  // TextColor(4) gives 0x14.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F));
}

void Console::TextBackground(int colour) {
  // Keeps the foreground nibble and puts the colour's low three bits in bits 4-6; for example 0x07
  // with TextBackground(9) gives 0x17.
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x0F) | ((colour & 0x07) << 4));
}

void Console::ClrScr() {
  for (int row = y1_ - 1; row < y2_; ++row) {
    BlankRow(row, x1_ - 1);
  }
  SetCursor(x1_ - 1, y1_ - 1);
  Changed();
}

void Console::ClrEol() {
  // Blanks from the absolute cursor to x2_ - 1 and leaves the cursor where it was.
  BlankRow(machine_.screen.cursor_row, machine_.screen.cursor_column);
  Changed();
}

void Console::GotoXY(int column, int row) {
  // The bounds are the window's width and height: in a window from column 10 to 70, column 61
  // reaches screen column 70, and column 62 is ignored.
  if (column < 1 || row < 1 || column > x2_ - x1_ + 1 || row > y2_ - y1_ + 1) {
    return;
  }
  SetCursor(x1_ - 1 + column - 1, y1_ - 1 + row - 1);
  Changed();
}

int Console::WhereX() const { return machine_.screen.cursor_column - (x1_ - 1) + 1; }

int Console::WhereY() const { return machine_.screen.cursor_row - (y1_ - 1) + 1; }

void Console::Write(std::string_view text, int width) {
  CheckBreak();
  // Write("42", 5) gives three blanks and then "42"; text longer than width gets no padding and is
  // not cut.
  for (int pad = static_cast<int>(text.size()); pad < width; ++pad) {
    PutRaw(kBlank);
  }
  for (char character : text) {
    PutRaw(static_cast<std::uint8_t>(character));
  }
  Changed();
}

void Console::Write(char character, int width) { Write(std::string_view(&character, 1), width); }

void Console::WriteInt(long value, int width) { Write(std::to_string(value), width); }

void Console::WriteLn(std::string_view text) {
  CheckBreak();
  for (char character : text) {
    PutRaw(static_cast<std::uint8_t>(character));
  }
  PutRaw(kCarriageReturn);
  PutRaw(kLineFeed);
  Changed();
}

std::string Console::ReadLine() {
  std::string line;
  for (;;) {
    std::uint8_t key = ReadKey();
    // A 0 is followed by a scan code, which is read and dropped, so arrow and function keys add
    // nothing to the line.
    if (key == 0) {
      ReadKey();  // the scan code of an extended key: not part of a line
      continue;
    }
    if (key == kCarriageReturn) {
      WriteLn();
      return line;
    }
    if (key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
      continue;
    }
    if (key == kEscape) {
      while (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
      continue;
    }
    // Other control characters are dropped, and once 126 characters are held, further printable
    // keys are neither stored nor echoed until Enter.
    if (key < kBlank || line.size() >= kMaxLineInput) {
      continue;
    }
    line.push_back(static_cast<char>(key));
    Write(static_cast<char>(key));
  }
}

std::string Console::ReadString(std::size_t max_length) {
  std::string line = ReadLine();
  // The whole line was already echoed, so text beyond max_length still appears on screen.
  if (line.size() > max_length) {
    line.resize(max_length);
  }
  return line;
}

double Console::ReadReal() {
  for (;;) {
    std::string line = ReadLine();
    // Any byte up to 32 counts as blank, control characters included.
    auto is_blank = [](char c) { return static_cast<std::uint8_t>(c) <= kBlank; };
    auto begin = std::find_if_not(line.begin(), line.end(), is_blank);
    if (begin == line.end()) {
      continue;  // blanks and empty lines before the number are skipped
    }
    // Only the first word is parsed: "3.5 x" gives 3.5.
    auto end = std::find_if(begin, line.end(), is_blank);
    std::optional<double> value = pc::ParseReal(std::string_view(&*begin, end - begin));
    if (!value) {
      pc::RunError(pc::error::kInvalidNumber);
    }
    return *value;
  }
}

std::uint8_t Console::ReadKey() {
  CheckBreak();
  std::uint8_t key = machine_.ReadKey();
  CheckBreak();
  return key;
}

bool Console::KeyPressed() {
  CheckBreak();
  bool available = machine_.KeyAvailable();
  CheckBreak();
  return available;
}

void Console::Delay(std::uint32_t delay_ms) { machine_.Delay(delay_ms); }

void Console::CheckBreak() {
  if (!machine_.keyboard.TakeCtrlBreak()) {
    return;
  }
  // Writes through PutRaw rather than Write, so echoing "^C" does not check for Ctrl-Break again.
  PutRaw('^');
  PutRaw('C');
  PutRaw(kCarriageReturn);
  PutRaw(kLineFeed);
  Changed();
  pc::RunError(pc::error::kCtrlBreak);
}

void Console::PutRaw(std::uint8_t character) {
  pc::TextScreen& screen = machine_.screen;
  switch (character) {
    case kBell:
      machine_.Bell();
      return;
    case kBackspace:
      // Moves left without erasing and stops at the window's left edge.
      if (screen.cursor_column > x1_ - 1) {
        --screen.cursor_column;
      }
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kCarriageReturn:
      screen.cursor_column = x1_ - 1;
      return;
    default:
      break;
  }
  pc::Cell& cell = screen.At(screen.cursor_column, screen.cursor_row);
  cell.character = character;
  cell.attribute = attribute_;
  // Writing in the window's last column puts the cursor back at the left edge and then feeds a
  // line.
  if (++screen.cursor_column > x2_ - 1) {
    screen.cursor_column = x1_ - 1;
    LineFeed();
  }
}

void Console::LineFeed() {
  pc::TextScreen& screen = machine_.screen;
  if (screen.cursor_row < y2_ - 1) {
    ++screen.cursor_row;
    return;
  }
  // Bottom row of the window: scroll its rows up one, a blank row below.
  for (int row = y1_ - 1; row < y2_ - 1; ++row) {
    for (int column = x1_ - 1; column < x2_; ++column) {
      screen.At(column, row) = screen.At(column, row + 1);
    }
  }
  // The new bottom row is blanked in the current attribute; the cursor stays on it.
  BlankRow(y2_ - 1, x1_ - 1);
}

void Console::EraseBack() {
  pc::TextScreen& screen = machine_.screen;
  if (screen.cursor_column > x1_ - 1) {
    --screen.cursor_column;
  } else if (screen.cursor_row > y1_ - 1) {
    // The echo had wrapped: back to the last column of the row above.
    --screen.cursor_row;
    screen.cursor_column = x2_ - 1;
  } else {
    return;
  }
  // Blanks the cell in the current attribute, not in the attribute it had.
  pc::Cell& cell = screen.At(screen.cursor_column, screen.cursor_row);
  cell.character = kBlank;
  cell.attribute = attribute_;
  Changed();
}

void Console::BlankRow(int row, int from_column) {
  for (int column = from_column; column < x2_; ++column) {
    pc::Cell& cell = machine_.screen.At(column, row);
    cell.character = kBlank;
    cell.attribute = attribute_;
  }
}

void Console::SetCursor(int column, int row) {
  machine_.screen.cursor_column = column;
  machine_.screen.cursor_row = row;
}

// PutRaw, LineFeed and BlankRow never call this, so each public operation presents the screen
// once, after all its cells are set.
void Console::Changed() {
  ++machine_.screen.version;
  machine_.Present();
}

}  // namespace zorivan
