/*
 * Tests the PC's text screen, its keyboard buffer and its character conversions. Cells are reached
 * through TextScreen::At(column, row), and RowText turns a row into UTF-8 through Cp437ToUnicode
 * and Utf8, dropping trailing blanks. Keyboard queues bytes in order: an extended key takes two
 * entries, and Ctrl-Break is a flag kept apart from the queue. The local Write helper stores raw
 * characters left to right and leaves attributes as they were.
 */
#include "platform/pc/pc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pc {
namespace {

void Write(TextScreen& screen, int column, int row, const std::string& text) {
  for (char c : text) screen.At(column++, row).character = static_cast<std::uint8_t>(c);
}

TEST(TextScreen, Fresh_BlankCellsInLightGrey) {
  TextScreen screen;
  EXPECT_EQ(screen.At(0, 0).character, ' ');
  // Checking the bottom-right corner shows the default attribute reaches the last cell.
  EXPECT_EQ(screen.At(79, 24).attribute, 0x07);
  EXPECT_EQ(screen.RowText(0), "");
}

TEST(TextScreen, RowText_DropsTrailingBlanksKeepsInnerOnes) {
  TextScreen screen;
  Write(screen, 2, 3, "a  b");
  // The two leading blanks are the untouched columns 0 and 1. The inner blanks stay because text
  // follows them.
  EXPECT_EQ(screen.RowText(3), "  a  b");
  Write(screen, 79, 4, "z");  // last column
  EXPECT_EQ(screen.RowText(4), std::string(79, ' ') + "z");
}

TEST(TextScreen, RowText_ConvertsCodePage437ToUtf8) {
  TextScreen screen;
  screen.At(0, 0).character = 0xC9;  // double top-left corner
  screen.At(1, 0).character = 0xCD;  // double horizontal
  screen.At(2, 0).character = 0x82;  // e acute
  screen.At(3, 0).character = 0x01;  // smiling face
  // Each of these bytes becomes a multi-byte UTF-8 sequence, so the row's text is longer in bytes
  // than its four columns.
  EXPECT_EQ(screen.RowText(0), "\u2554\u2550\u00e9\u263a");
}

TEST(TextScreen, RowText_NulCellsReadAsBlanks) {
  TextScreen screen;
  screen.At(0, 1).character = 'x';
  screen.At(1, 1).character = 0;
  screen.At(2, 1).character = 'y';
  screen.At(3, 1).character = 0;
  // Column 1 is inner, so its NUL becomes a space. Column 3 is trailing, so its NUL is dropped
  // like a blank.
  EXPECT_EQ(screen.RowText(1), "x y");
}

TEST(TextScreen, RowText_OutsideScreenIsEmpty) {
  TextScreen screen;
  EXPECT_EQ(screen.RowText(-1), "");
  // -1 and kTextRows lie just outside the valid rows, one on each side.
  EXPECT_EQ(screen.RowText(kTextRows), "");
}

TEST(TextScreen, Clear_FillsBlanksInAttributeAndBumpsVersion) {
  TextScreen screen;
  Write(screen, 0, 0, "text");
  std::uint64_t before = screen.version;
  screen.Clear(0x1F);
  // version only has to grow, so the check is greater-than rather than an exact step.
  EXPECT_GT(screen.version, before);
  EXPECT_EQ(screen.RowText(0), "");
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      ASSERT_EQ(screen.At(column, row).character, ' ');
      ASSERT_EQ(screen.At(column, row).attribute, 0x1F);
    }
  }
}

TEST(Keyboard, ExtendedKey_IsZeroThenScanCode) {
  Keyboard keyboard;
  keyboard.PushChar('a');
  keyboard.PushExtended(static_cast<std::uint8_t>(ScanCode::kF1));
  keyboard.PushChar(13);
  // Three pushes give four entries because the extended key takes two: a 0, then the scan code.
  EXPECT_EQ(keyboard.Size(), 4u);
  EXPECT_EQ(keyboard.Take(), 'a');
  EXPECT_EQ(keyboard.Take(), 0);
  EXPECT_EQ(keyboard.Take(), 59);
  EXPECT_EQ(keyboard.Take(), 13);
  EXPECT_FALSE(keyboard.Available());
}

TEST(Keyboard, TakeOnEmptyBuffer_GivesZeroSafely) {
  Keyboard keyboard;
  // An empty buffer yields 0, the same byte as an extended-key prefix, so only Available tells the
  // two apart.
  EXPECT_EQ(keyboard.Take(), 0);
  EXPECT_FALSE(keyboard.Available());
}

TEST(Keyboard, CtrlBreak_IsAFlagApartFromTheBuffer) {
  Keyboard keyboard;
  keyboard.PushChar('q');
  keyboard.PressCtrlBreak();
  EXPECT_TRUE(keyboard.CtrlBreakPending());
  // 'q' is still queued, so Available holds. TakeCtrlBreak reports the flag once and resets it.
  EXPECT_TRUE(keyboard.Available());
  EXPECT_TRUE(keyboard.TakeCtrlBreak());
  EXPECT_FALSE(keyboard.CtrlBreakPending());
  EXPECT_FALSE(keyboard.TakeCtrlBreak());
  // Clear empties the queue, so the earlier 'q' is gone.
  keyboard.Clear();
  EXPECT_FALSE(keyboard.Available());
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    std::uint8_t character;
    char32_t code_point;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1A, U'\u2192'},
      {0x1F, U'\u25BC'}, {' ', U' '},       {'A', U'A'},       {'~', U'~'},       {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.character), c.code_point) << "byte " << int(c.character);
  }
}

TEST(Cp437, EveryByteIsADistinctPrintableCharacter) {
  // Only 0 and 32 share a glyph (the blank); no byte maps to a control code.
  std::set<char32_t> seen;
  // Byte 0 is left out because it maps to the same blank as byte 32.
  for (int byte = 1; byte < 256; ++byte) {
    char32_t code_point = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_GE(code_point, U' ') << byte;
    // 0x7F through 0x9F are DEL and the C1 controls, and no byte may map into that range.
    EXPECT_FALSE(code_point >= 0x7F && code_point < 0xA0) << byte;
    EXPECT_TRUE(seen.insert(code_point).second) << "duplicate at byte " << byte;
  }
}

TEST(Utf8, EncodesEveryLength) {
  // One case for each UTF-8 length: 1, 2, 3 and 4 bytes.
  EXPECT_EQ(Utf8(U'A'), "A");
  EXPECT_EQ(Utf8(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(Utf8(U'\u2554'), "\xE2\x95\x94");
  EXPECT_EQ(Utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(Utf8, NonCharacters_BecomeReplacement) {
  // 0xD800 is a surrogate and 0x110000 lies past the last code point, so both encode as U+FFFD.
  EXPECT_EQ(Utf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pc
