/*
 * Tests EditLine, a one-line editor on the viewer's console, and ReadKeyPair, which reads a key
 * and, for an extended key, its scan code as a second value. Typing overwrites by default, and
 * each Ins switches between insert and overwrite. Home, End, Left, Right, Del, Backspace and Esc
 * edit the text, and the line is capped at 80 characters. Enter writes a line end only when
 * something was edited. An Esc on an empty line abandons the edit. Each Edit call starts the line
 * at column 5 of row 3, so screen checks begin with four blank cells.
 */
#include "viewer/shell/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "shell_test.h"

namespace zorivan::testing {
namespace {

class LineEditorTest : public ShellTest {
 protected:
  // Edits a line that starts at column 5 of row 3; returns the exit code.
  int Edit(std::string_view script, std::string& text) {
    Viewer& viewer = Start(script);
    viewer.console.GotoXY(5, 3);
    // The expected texts are built from typed keys alone, so the seeded "old" never shows in a
    // result.
    text = "old";
    return RunBody([&] { EditLine(viewer, text); });
  }
};

struct EditCase {
  const char* script;
  std::string text;    // the edited text
  std::string screen;  // row 3 from the start column
  int cursor_column;   // screen cursor after Enter's line end: 1 of row 4
};

TEST_F(LineEditorTest, Keys_GiveTextAndScreen) {
  // Overwrite is the default (Home X gives "Xbc"), and Ins Ins goes back to it. Moves past either
  // end and Del at the end change nothing. Backspace at the start changes nothing. Esc wipes the
  // text and editing goes on.
  const EditCase cases[] = {
      {R"(a b c Enter)", "abc", "abc", 1},
      {R"(a b c Home X Enter)", "Xbc", "Xbc", 1},
      {R"(a b c Home Ins X Enter)", "Xabc", "Xabc", 1},
      {R"(a b c Home Right Ins X Enter)", "aXbc", "aXbc", 1},
      {R"(a b c Home Ins Ins X Enter)", "Xbc", "Xbc", 1},
      {R"(a b Right Right c Enter)", "abc", "abc", 1},
      {R"(Left a Enter)", "a", "a", 1},
      {R"(a b Del Enter)", "ab", "ab", 1},
      {R"(a Home Backspace Enter)", "a", "a", 1},
      {R"(a b c Left Backspace Enter)", "ac", "ac", 1},
      {R"(a b c Home Del Enter)", "bc", "bc", 1},
      {R"(a b c Left Left Del Enter)", "ac", "ac", 1},
      {R"(a b c Home End d Enter)", "abcd", "abcd", 1},
      {R"(a b Esc c Enter)", "c", "c", 1},
      {R"(a Backspace Enter)", "", "", 1},
      {R"(a Tab b Enter)", "a\tb", "a\xE2\x97\x8B" "b", 1},  // Tab is text, shown as its glyph
      {R"(a F5 PgUp b Enter)", "ab", "ab", 1},                 // other extended keys do nothing
  };
  for (const EditCase& c : cases) {
    std::string text;
    EXPECT_EQ(Edit(c.script, text), 0) << c.script;
    EXPECT_EQ(text, c.text) << c.script;
    EXPECT_EQ(Row(3), c.screen.empty() ? "" : "    " + c.screen) << c.script;
    EXPECT_EQ(CursorRow(), 4) << c.script << ": Enter after editing writes a line end";
    EXPECT_EQ(CursorColumn(), c.cursor_column) << c.script;
  }
}

TEST_F(LineEditorTest, EnterFirst_ReturnsEmptyWithoutALineEnd) {
  std::string text;
  // Enter before any key returns an empty text and leaves the cursor at column 5 of row 3, unlike
  // "a Backspace Enter", which ends the line.
  EXPECT_EQ(Edit("Enter", text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 5);
}

TEST_F(LineEditorTest, EscOnAnEmptyLine_AbandonsWithoutALineEnd) {
  // Each script reaches an Esc while the text is empty; the two-Esc script empties it with the
  // first Esc. That Esc returns at once, with no line end.
  for (const char* script : {"Esc", "a b Esc Esc", "a Backspace Esc"}) {
    std::string text;
    EXPECT_EQ(Edit(script, text), 0) << script;
    EXPECT_EQ(text, "") << script;
    EXPECT_EQ(Row(3), "") << script;
    EXPECT_EQ(CursorRow(), 3) << script;
    EXPECT_EQ(CursorColumn(), 5) << script;
  }
}

TEST_F(LineEditorTest, Esc_WipesFromTheStartColumnToTheEndOfTheRow) {
  // Row 1 holds 79 '#' and editing starts at column 5. Esc from the second character wipes the
  // whole row from column 5 onward, not from the cursor, leaving "####".
  Viewer& viewer = Start("a b c Home Right Esc Enter");
  viewer.console.Write(std::string(79, '#'));
  viewer.console.GotoXY(5, 1);
  std::string text;
  RunBody([&] { EditLine(viewer, text); });
  EXPECT_EQ(Row(1), "####");
  EXPECT_EQ(text, "");
  EXPECT_EQ(CursorRow(), 2) << "Enter after an erased line still ends the line";
}

TEST_F(LineEditorTest, FullLine_TypingAtTheEndEchoesButStoresNothing) {
  std::string text;
  Edit("\"" + std::string(80, 'x') + "\" y Enter", text);
  EXPECT_EQ(text, std::string(80, 'x'));
  // From column 5 the 80 characters fill row 3 and four cells of row 4; the
  // extra y is still echoed after them.
  EXPECT_EQ(Row(4), "xxxxy");
}

TEST_F(LineEditorTest, FullLine_InsertPushesTheLastCharacterOut) {
  std::string text;
  Edit("\"" + std::string(79, 'x') + "z\" Home Ins I Enter", text);
  EXPECT_EQ(text, "I" + std::string(79, 'x'));
}

TEST_F(LineEditorTest, FullLine_OverwriteReplacesInPlaceAndKeepsTheLastCharacter) {
  std::string text;
  // At a full line, overwrite changes the first character only, and z stays last.
  Edit("\"" + std::string(79, 'x') + "z\" Home O Enter", text);
  EXPECT_EQ(text, "O" + std::string(78, 'x') + "z");
}

TEST_F(LineEditorTest, TypedAhead_EveryCharacterIsKept) {
  // Keys that wait together are each a key of their own: an ordinary key
  // never takes the next one as its Second.
  std::string text;
  EXPECT_EQ(Edit("[a b c d] Enter", text), 0);
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(Row(3), "    abcd");
}

TEST_F(LineEditorTest, TypedAhead_ExtendedKeyTakesOnlyItsOwnScanCode) {
  std::string text;
  // Home takes only its own scan code, so the X waiting with it is typed and overwrites the a at
  // the front.
  EXPECT_EQ(Edit("a b [Home X] Enter", text), 0);
  EXPECT_EQ(text, "Xb");
}

TEST_F(LineEditorTest, CtrlBreak_EndsTheProgramWith255) {
  std::string text;
  EXPECT_EQ(Edit("a Ctrl-Break", text), 255);
  // The break echoes "^C" right after the typed a and ends with 255.
  EXPECT_EQ(Row(3), "    a^C");
}

TEST_F(LineEditorTest, ReadKeyPair_SecondOnlyForExtendedKeys) {
  Viewer& viewer = Start("[q h] [F2 x]");
  std::vector<std::pair<int, int>> pairs;
  RunBody([&] {
    for (int i = 0; i < 4; ++i) {
      KeyPair pair = ReadKeyPair(viewer);
      pairs.emplace_back(pair.key, pair.second);
    }
  });
  // An ordinary key gives 32 as its second even while another key waits, so h is read as a key of
  // its own. F2 comes back as key 27 with second 60.
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{'q', 32}, {'h', 32}, {27, 60}, {'x', 32}}));
}

TEST_F(LineEditorTest, ReadKeyPair_EscAloneHasBlankSecond) {
  Viewer& viewer = Start("Esc");
  KeyPair pair;
  // Esc alone gives key 27 with second 32, the same key as F2 above, so only the second tells them
  // apart.
  RunBody([&] { pair = ReadKeyPair(viewer); });
  EXPECT_EQ(pair.key, 27);
  EXPECT_EQ(pair.second, 32);
}

}  // namespace
}  // namespace zorivan::testing
