/*
 * Holds the emulated text screen and BIOS keyboard buffer state, and turns screen rows into UTF-8:
 * RowText maps each cell through Cp437ToUnicode and Utf8, and the keyboard is a byte queue that
 * Take drains in push order.
 */
#include "platform/pc/pc.h"

namespace pc {

void TextScreen::Clear(std::uint8_t attribute) {
  cells_.fill(Cell{' ', attribute});
  ++version;
}

std::string TextScreen::RowText(int row) const {
  if (row < 0 || row >= kTextRows) return {};
  std::string text;
  std::size_t kept = 0;  // length of the text up to its last non-blank
  for (int column = 0; column < kTextColumns; ++column) {
    char32_t code_point = Cp437ToUnicode(At(column, row).character);
    text += Utf8(code_point);
    // kept counts bytes, not columns, because one converted character can take several UTF-8
    // bytes; a row of "AB" then 78 blanks keeps 2 bytes.
    if (code_point != U' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

void Keyboard::PushChar(std::uint8_t character) { buffer_.push_back(character); }

void Keyboard::PushExtended(std::uint8_t scan_code) {
  // Up therefore pushes 0 then 72, and two calls to Take return them in that order.
  buffer_.push_back(0);
  buffer_.push_back(scan_code);
}

std::uint8_t Keyboard::Take() {
  if (buffer_.empty()) return 0;
  std::uint8_t character = buffer_.front();
  buffer_.pop_front();
  return character;
}

bool Keyboard::TakeCtrlBreak() {
  bool pending = ctrl_break_;
  // Clearing on read means one Ctrl-Break is reported to only one caller.
  ctrl_break_ = false;
  return pending;
}

std::string Utf8(char32_t code_point) {
  // Surrogates and values past Unicode are not characters.
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) code_point = 0xFFFD;
  std::string text;
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // For example U+00E9 (233) gives 0xC0|3 = 0xC3 and then 0x80|41 = 0xA9.
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return text;
}

}  // namespace pc
