#include "viewer/shell/line_editor.h"

#include <algorithm>
#include <string_view>

#include "viewer/shell/command_reader.h"

namespace zorivan {

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscapeKey = 27;
constexpr std::uint8_t kNoSecond = ' ';

// Scan codes (BIOS) of the editing keys.
constexpr std::uint8_t kScanHome = static_cast<std::uint8_t>(pc::ScanCode::kHome);
constexpr std::uint8_t kScanLeft = static_cast<std::uint8_t>(pc::ScanCode::kLeft);
constexpr std::uint8_t kScanRight = static_cast<std::uint8_t>(pc::ScanCode::kRight);
constexpr std::uint8_t kScanEnd = static_cast<std::uint8_t>(pc::ScanCode::kEnd);
constexpr std::uint8_t kScanInsert = static_cast<std::uint8_t>(pc::ScanCode::kInsert);
constexpr std::uint8_t kScanDelete = static_cast<std::uint8_t>(pc::ScanCode::kDelete);

// One call's editing state. Columns are within the current text window.
class LineEdit {
 public:
  explicit LineEdit(Viewer& viewer)
      : console_(viewer.console),
        start_column_(console_.WhereX()),
        start_row_(console_.WhereY()),
        cursor_(start_column_) {}

  const std::string& text() const { return text_; }

  void Handle(KeyPair pair) {
    if (pair.key == kEscapeKey) {
      HandleExtended(pair.second);
    } else if (pair.key == kBackspace) {
      Backspace();
    } else {
      Enter(static_cast<char>(pair.key));
    }
  }

  // Esc on a non-empty line wipes it; false when the line was already empty
  // (the input is abandoned).
  bool Escape() {
    if (text_.empty()) {
      return false;
    }
    text_.clear();
    cursor_ = start_column_;
    console_.GotoXY(start_column_, console_.WhereY());
    console_.ClrEol();
    return true;
  }

 private:
  int End() const { return start_column_ + static_cast<int>(text_.size()); }

  void HandleExtended(std::uint8_t scan_code) {
    switch (scan_code) {
      case kScanInsert:
        insert_mode_ = !insert_mode_;
        break;
      case kScanLeft:
        if (cursor_ - 1 < start_column_) {
          cursor_ = start_column_;
        } else {
          --cursor_;
          console_.GotoXY(console_.WhereX() - 1, console_.WhereY());
        }
        break;
      case kScanRight:
        if (cursor_ + 1 > End()) {
          cursor_ = End();
        } else {
          ++cursor_;
          console_.GotoXY(console_.WhereX() + 1, console_.WhereY());
        }
        break;
      case kScanEnd:
        cursor_ = End();
        console_.GotoXY(cursor_, console_.WhereY());
        break;
      case kScanHome:
        cursor_ = start_column_;
        console_.GotoXY(cursor_, console_.WhereY());
        break;
      case kScanDelete:
        if (cursor_ < End()) {
          text_.erase(static_cast<std::size_t>(cursor_ - start_column_), 1);
          Redraw(console_.WhereX());
        }
        break;
      default:
        break;
    }
  }

  void Backspace() {
    if (cursor_ <= start_column_) {
      return;
    }
    std::size_t index = static_cast<std::size_t>(cursor_ - start_column_ - 1);
    if (index < text_.size()) {
      text_.erase(index, 1);
    }
    Redraw(console_.WhereX() - 1);
    --cursor_;
  }

  // Writes the whole text and one blank (wiping a removed last character),
  // then puts the screen cursor at `column` of the row it was on.
  void Redraw(int column) {
    int row = console_.WhereY();
    console_.GotoXY(start_column_, start_row_);
    console_.Write(text_ + ' ');
    console_.GotoXY(column, row);
  }

  void Enter(char character) {
    console_.Write(character);
    std::size_t index = static_cast<std::size_t>(cursor_ - start_column_);
    if (insert_mode_) {
      std::size_t position = std::min(index, text_.size());
      text_.insert(position, 1, character);
      if (text_.size() > kMaxEditedLine) {
        text_.resize(kMaxEditedLine);
      }
      int column = console_.WhereX();
      int row = console_.WhereY();
      ++cursor_;
      if (position + 1 < text_.size()) {
        console_.Write(std::string_view(text_).substr(position + 1));
      }
      console_.GotoXY(column, row);
      return;
    }
    // Overwrite: the character under the cursor is replaced in place; at the
    // end of the text it is appended while there is room.
    if (index < text_.size()) {
      text_[index] = character;
    } else if (text_.size() < kMaxEditedLine) {
      text_.push_back(character);
    }
    ++cursor_;
  }

  Console& console_;
  int start_column_ = 1;
  int start_row_ = 1;
  int cursor_ = 1;  // window column where the next character goes
  bool insert_mode_ = false;
  std::string text_;
};

}  // namespace

void EditLine(Viewer& viewer, std::string& text) {
  text.clear();
  LineEdit edit(viewer);
  KeyPair pair = ReadKeyPair(viewer);
  if (pair.key == kEnter) {
    return;
  }
  for (;;) {
    edit.Handle(pair);
    if (pair.key == kEscapeKey && pair.second == kNoSecond && !edit.Escape()) {
      return;
    }
    pair = ReadKeyPair(viewer);
    if (pair.key == kEnter) {
      viewer.console.WriteLn();
      text = edit.text();
      return;
    }
  }
}

}  // namespace zorivan
