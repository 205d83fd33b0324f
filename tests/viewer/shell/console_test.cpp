/*
 * Tests Console, which draws text in a window of the 80 by 25 text screen and reads lines,
 * strings, numbers and keys from scripted input. Writing wraps at the window's right edge and
 * scrolls only the window's rows. Clearing, colours and cursor moves also stay inside the window.
 * Row, CellAt, CursorColumn and CursorRow read the screen in absolute positions, while WhereX and
 * WhereY report positions relative to the window. Reads run inside RunBody, so Ctrl-Break (255)
 * and a bad number (106) come back as exit codes.
 */
#include "viewer/shell/console.h"

#include <gtest/gtest.h>

#include <string>

#include "shell_test.h"

namespace zorivan::testing {
namespace {

using ConsoleTest = ShellTest;

TEST_F(ConsoleTest, Write_WrapsAtTheWindowsRightEdge) {
  Console& console = Start().console;
  // The window spans columns 10 to 14, five cells wide. "abcde" fills row 5 after nine blank
  // columns, "fgh" goes to row 6, and WhereX is 4 relative to the window.
  console.Window(10, 5, 14, 7);
  console.Write("abcdefgh");
  EXPECT_EQ(Row(5), std::string(9, ' ') + "abcde");
  EXPECT_EQ(Row(6), std::string(9, ' ') + "fgh");
  EXPECT_EQ(console.WhereX(), 4);
  EXPECT_EQ(console.WhereY(), 2);
}

TEST_F(ConsoleTest, Write_FillingTheLastColumnMovesToTheNextRow) {
  Console& console = Start().console;
  // Writing the 80th column moves the cursor on to column 1 of the next row, instead of leaving it
  // on column 80.
  console.Write(std::string(80, '='));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ConsoleTest, LineEnd_OnTheBottomRowScrollsOnlyTheWindow) {
  Console& console = Start().console;
  console.WriteLn("above");
  console.GotoXY(1, 25);
  console.Write("bar");
  // "bar" is written on row 25 before the window is set, so it shows whether rows outside the
  // window move.
  console.Window(1, 18, 80, 24);
  // The window has 7 rows. After L1 to L7, the line end on row 24 scrolls L1 away. L8 then goes to
  // row 24 and its line end scrolls once more, leaving L3 to L8 on rows 18 to 23 and row 24 blank.
  for (int line = 1; line <= 8; ++line) {
    console.WriteLn("L" + std::to_string(line));
  }
  EXPECT_EQ(Row(1), "above");
  EXPECT_EQ(Row(18), "L3");
  EXPECT_EQ(Row(23), "L8");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "bar");
  EXPECT_EQ(console.WhereY(), 7);
}

TEST_F(ConsoleTest, Scroll_FillsTheNewRowInTheCurrentColours) {
  Console& console = Start().console;
  // In a two-row window, the line ends after "b" and after "c" each scroll. That leaves "c" on top
  // and a new row coloured with background 1.
  console.Window(1, 1, 80, 2);
  console.TextBackground(1);
  console.WriteLn("a");
  console.WriteLn("b");
  console.WriteLn("c");
  // Each line end on the bottom row scrolled: "c" went up, a blank row came in.
  EXPECT_EQ(Row(1), "c");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(CellAt(40, 2).attribute >> 4, 1);
  EXPECT_EQ(CellAt(1, 3).attribute >> 4, 0) << "rows below the window do not move";
}

TEST_F(ConsoleTest, Window_IgnoredWhenReversedOrOffScreen) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // Reversed columns, reversed rows, a zero edge, column 81 and row 26 are each rejected. The
  // window set before and the cursor stay as they were.
  const Case cases[] = {{5, 5, 4, 10}, {5, 5, 10, 4}, {0, 1, 10, 10},
                        {1, 0, 10, 10}, {1, 1, 81, 10}, {1, 1, 10, 26}};
  for (const Case& c : cases) {
    Console& console = Start().console;
    console.Window(3, 4, 20, 10);
    console.GotoXY(2, 2);
    console.Window(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(console.window_left(), 3) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    EXPECT_EQ(console.window_bottom(), 10);
    EXPECT_EQ(console.WhereX(), 2);
    EXPECT_EQ(console.WhereY(), 2);
  }
}

TEST_F(ConsoleTest, Window_PutsTheCursorAtItsTopLeftCorner) {
  Console& console = Start().console;
  console.Window(1, 18, 80, 24);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 18);
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 1);
}

TEST_F(ConsoleTest, GotoXY_OutsideTheWindowIsIgnored) {
  Console& console = Start().console;
  console.Window(11, 11, 20, 15);
  // Window positions (3,2) are absolute (13,12). The window is 10 columns by 5 rows, so each test
  // position below is outside it by one or lies on a zero edge.
  console.GotoXY(3, 2);
  for (auto [x, y] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 6}}) {
    console.GotoXY(x, y);
    EXPECT_EQ(CursorColumn(), 13);
    EXPECT_EQ(CursorRow(), 12);
  }
  // (10,5) is the window's last cell, absolute (20,15), so it is accepted.
  console.GotoXY(10, 5);
  EXPECT_EQ(CursorColumn(), 20);
  EXPECT_EQ(CursorRow(), 15);
}

TEST_F(ConsoleTest, Colours_BackgroundKeepsItsLowThreeBits) {
  Console& console = Start().console;
  // The background is kept in the high nibble with only its low three bits, so 15 becomes 7 and
  // gives 0x70. Foreground 14 then gives 0x7E, and background 1 gives 0x1E.
  console.TextColor(0);
  console.TextBackground(15);
  EXPECT_EQ(console.attribute(), 0x70);
  console.TextColor(14);
  EXPECT_EQ(console.attribute(), 0x7E);
  console.TextBackground(1);
  console.Write('x');
  EXPECT_EQ(CellAt(1, 1).character, 'x');
  EXPECT_EQ(CellAt(1, 1).attribute, 0x1E);
}

TEST_F(ConsoleTest, ClrEol_BlanksToTheWindowEdgeAndKeepsTheCursor) {
  Console& console = Start().console;
  console.Write(std::string(80, 'x'));
  // The window covers columns 1 to 40, so ClrEol from column 11 blanks columns 11 to 40 in
  // background 1. Columns 41 to 80 keep their 'x' and background 0.
  console.Window(1, 1, 40, 5);
  console.TextBackground(1);
  console.GotoXY(11, 1);
  console.ClrEol();
  EXPECT_EQ(Row(1), std::string(10, 'x') + std::string(30, ' ') + std::string(40, 'x'));
  EXPECT_EQ(CellAt(11, 1).attribute >> 4, 1);
  EXPECT_EQ(CellAt(41, 1).attribute >> 4, 0);
  EXPECT_EQ(console.WhereX(), 11);
}

TEST_F(ConsoleTest, ClrScr_ClearsOnlyTheWindow) {
  Console& console = Start().console;
  // 24 line ends plus one last Write fill rows 1 to 25 without scrolling, because the final "text"
  // has no line end.
  for (int row = 0; row < 24; ++row) console.WriteLn("text");
  console.Write("text");
  console.Window(1, 18, 80, 24);
  console.TextBackground(1);
  console.ClrScr();
  EXPECT_EQ(Row(17), "text");
  EXPECT_EQ(Row(18), "");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(CellAt(80, 24).attribute >> 4, 1);
  EXPECT_EQ(Row(25), "text");
}

TEST_F(ConsoleTest, Write_PadsOnTheLeftToTheFieldWidth) {
  struct Case {
    std::string text;
    int width;
    std::string shown;
  };
  // A width pads on the left only. Longer text is never cut, and width 0 adds nothing.
  const Case cases[] = {{"ab", 5, "   ab"}, {"abcdef", 3, "abcdef"}, {"ab", 0, "ab"}};
  for (const Case& c : cases) {
    Console& console = Start().console;
    console.Write(c.text, c.width);
    EXPECT_EQ(Row(1), c.shown);
  }
  Console& console = Start().console;
  // WriteInt(2, 3) gives "  2" and Write('F', 2) gives " F", so the two together give "  2 F".
  console.WriteInt(2, 3);
  console.Write('F', 2);
  EXPECT_EQ(Row(1), "  2 F");
}

TEST_F(ConsoleTest, ControlCharacters_ActInsteadOfShowing) {
  Console& console = Start().console;
  console.Window(5, 3, 30, 10);
  // "\r" goes back to the window's first column (screen column 5), and X overwrites the a.
  console.Write("abc\rX");
  EXPECT_EQ(Row(3), "    Xbc");
  console.Write("\b\b");
  EXPECT_EQ(console.WhereX(), 1);  // backspace stops at the window's edge
  EXPECT_EQ(Row(3), "    Xbc");    // and erases nothing
  // The bell leaves no glyph and does not move the cursor.
  console.Write(std::string("\a"));
  EXPECT_EQ(Row(3), "    Xbc");
  EXPECT_EQ(console.WhereX(), 1);
  console.Write("\n");
  EXPECT_EQ(console.WhereY(), 2);
}

TEST_F(ConsoleTest, Construction_LeavesAGraphicsModeForText) {
  Start();
  // Switches the adapter into a graphics mode first, so the constructor has something to leave.
  machine_->adapter.GraphInit(pc::GraphDriver::kVga, "", machine_->heap);
  ASSERT_NE(machine_->adapter.mode(), pc::VideoMode::kText);
  Console console(*machine_);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
}

struct LineCase {
  const char* script;
  const char* line;
  const char* echo;
};

// Backspace removes the last character, Esc drops the whole line typed so far, and Tab, arrows,
// Home and F1 are ignored. With nothing typed, Row gives ">" because the prompt's trailing space
// is trimmed.
TEST_F(ConsoleTest, ReadLine_EditsWithBackspaceAndEsc) {
  const LineCase cases[] = {
      {R"("abc" Enter)", "abc", "abc"},
      {R"("abc" Backspace "d" Enter)", "abd", "abd"},
      {R"("abc" Esc "x" Enter)", "x", "x"},
      {R"(Backspace "a" Enter)", "a", "a"},
      {R"("a" Tab Left Home F1 "b" Enter)", "ab", "ab"},  // control and extended keys ignored
      {R"(Enter)", "", ""},
  };
  for (const LineCase& c : cases) {
    Console& console = Start(c.script).console;
    console.Write("> ");
    std::string line;
    EXPECT_EQ(RunBody([&] { line = console.ReadLine(); }), 0);
    EXPECT_EQ(line, c.line) << c.script;
    EXPECT_EQ(Row(1), *c.echo ? std::string("> ") + c.echo : ">") << c.script;
    EXPECT_EQ(CursorRow(), 2) << "Enter is echoed as a line end";
    EXPECT_EQ(CursorColumn(), 1);
  }
}

TEST_F(ConsoleTest, ReadLine_KeepsAtMost126Characters) {
  // 130 characters are typed but only 126 are kept and echoed. With no prompt, 80 fill row 1 and
  // the other 46 go to row 2.
  Console& console = Start("\"" + std::string(130, 'z') + "\" Enter").console;
  std::string line;
  RunBody([&] { line = console.ReadLine(); });
  EXPECT_EQ(line, std::string(126, 'z'));
  EXPECT_EQ(Row(2), std::string(46, 'z'));
}

TEST_F(ConsoleTest, ReadString_CutsToTheMaximumLength) {
  Console& console = Start(R"("abcdef" Enter)").console;
  std::string text;
  RunBody([&] { text = console.ReadString(4); });
  EXPECT_EQ(text, "abcd");
}

TEST_F(ConsoleTest, ReadReal_SkipsBlankLinesAndDropsTheRest) {
  struct Case {
    const char* script;
    double value;
  };
  // Leading spaces and blank lines are skipped, text after the number is dropped ("7 rest" gives
  // 7), and an exponent is read ("1e1" gives 10).
  const Case cases[] = {
      {R"("2.5" Enter)", 2.5},   {R"(Space Space "7 rest" Enter)", 7.0}, {R"(Enter Space Enter "4" Enter)", 4.0},
      {R"("-3" Enter)", -3.0},   {R"("0" Enter)", 0.0},        {R"("1e1" Enter)", 10.0},
  };
  for (const Case& c : cases) {
    Console& console = Start(c.script).console;
    // Starts at -99 so that a read giving 0 is seen to have written the value.
    double value = -99;
    EXPECT_EQ(RunBody([&] { value = console.ReadReal(); }), 0) << c.script;
    EXPECT_DOUBLE_EQ(value, c.value) << c.script;
  }
}

TEST_F(ConsoleTest, ReadReal_TextThatIsNoNumberIsError106) {
  // A comma, a second point or letters make the line no number. The run-time writes "Runtime error
  // 106" to report_ and ends with 106.
  for (const char* script : {R"("abc" Enter)", R"("14,x" Enter)", R"("3..1" Enter)"}) {
    Console& console = Start(script).console;
    EXPECT_EQ(RunBody([&] { console.ReadReal(); }), 106) << script;
    EXPECT_NE(report_.str().find("Runtime error 106"), std::string::npos);
  }
}

TEST_F(ConsoleTest, CtrlBreak_AtAKeyReadWritesCaretCAndEndsWith255) {
  Console& console = Start("Ctrl-Break").console;
  console.Write("prompt");
  // The break echoes "^C" after the prompt and a line end, leaving the cursor at column 1 of row
  // 2.
  EXPECT_EQ(RunBody([&] { console.ReadKey(); }), 255);
  EXPECT_EQ(Row(1), "prompt^C");
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(ConsoleTest, CtrlBreak_AtAWriteStopsBeforeTheText) {
  Console& console = Start().console;
  // A break already pending is found at the next write. "never" is not drawn, only "^C", and the
  // pending flag is cleared.
  machine_->keyboard.PressCtrlBreak();
  EXPECT_EQ(RunBody([&] { console.WriteLn("never"); }), 255);
  EXPECT_EQ(Row(1), "^C");
  EXPECT_FALSE(machine_->keyboard.CtrlBreakPending());
}

TEST_F(ConsoleTest, ReadKey_ExtendedKeyGivesZeroThenItsScanCode) {
  // F3 is read as 0 first, and KeyPressed is true while its scan code waits. The next read gives
  // 61, and the one after gives 'a'.
  Console& console = Start("F3 a").console;
  std::vector<int> keys;
  RunBody([&] {
    keys.push_back(console.ReadKey());
    EXPECT_TRUE(console.KeyPressed());
    keys.push_back(console.ReadKey());
    keys.push_back(console.ReadKey());
  });
  EXPECT_EQ(keys, (std::vector<int>{0, 61, 'a'}));
}

}  // namespace
}  // namespace zorivan::testing
