/*
 * Tests ReadCommand, which reads keys from a scripted headless keyboard and turns them into a
 * command word, a slot number and a file specification on the Viewer. Each test starts a reader
 * with a key script through StartReader and then calls Read. Read seeds the three outputs with
 * marker values, so a case can tell an untouched output from a written one, and runs ReadCommand
 * inside RunBody to get the exit code. Screens are checked through Row and ScreenText. Some tests
 * call Read several times on one viewer to show state that carries over, such as the disk list
 * flag or the current drive.
 */
#include "viewer/shell/command_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/frontend/headless/headless.h"
#include "shell_test.h"

namespace zorivan::testing {
namespace {

// Fixture whose Read gives every command the same starting outputs, so the case tables can compare
// against fixed values.
class CommandReaderTest : public ShellTest {
 protected:
  // Reads one command from `viewer`; returns the exit code of the piece.
  int Read(Viewer& viewer) {
    // Every case in the tables expects some other word, so "before" would show up only if a key
    // left the word unwritten.
    viewer.command_word = "before";
    viewer.command_slot = 77;
    viewer.file_spec = "keep";
    // RunBody turns an end of the program into a returned code, such as 255 for Ctrl-Break or 106
    // for a bad number, so those cases can be checked like any other.
    return RunBody([&] {
      ReadCommand(viewer, viewer.command_word, viewer.command_slot, viewer.file_spec);
    });
  }

  // The whole screen as text, for finding a prompt.
  std::string ScreenText() const {
    std::string text;
    // Each of the 25 rows is followed by "\n", so a blank screen is exactly 25 newlines.
    // OtherKeys_AreIgnoredWithoutAMessage compares against that.
    for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
    return text;
  }
};

// One key script and the three outputs it should leave. The markers 77 and "keep" are the values
// that Read seeds.
struct CommandCase {
  const char* script;
  const char* word;
  int slot;               // 77: left as it was
  const char* file_spec;  // "keep": left as it was
};

TEST_F(CommandReaderTest, Keys_GiveTheirCommandWords) {
  // Alt-F keys load into their slot and append ".pic" when the answer has no extension: "abc"
  // gives "abc.pic", "x.cmp" is kept, and an empty answer or Esc gives ".pic". Home puts "C:\"
  // before the answer, so "\PICS\*.pic" ends up with two backslashes, while "A:X" already names a
  // drive and gets no prefix. f, PgUp and PgDn default to "*.pic", and m and R default to "*.cmp".
  const CommandCase cases[] = {
      {R"(Alt-F3 "abc" Enter)", "Load", 3, "abc.pic"},
      {R"(Alt-F1 "x.cmp" Enter)", "Load", 1, "x.cmp"},
      {R"(Alt-F10 "*" Enter)", "Load", 10, "*.pic"},
      {R"(Alt-F3 Enter)", "Load", 3, ".pic"},
      {R"(Alt-F3 Esc)", "Load", 3, ".pic"},
      {R"(Alt-F2 "..\a" Enter)", "Load", 2, "..\\a"},
      {"Ctrl-F1", "Tag", 1, "keep"},
      {"Ctrl-F10", "Tag", 10, "keep"},
      {"F1", "Display", 1, "keep"},
      {"F10", "Display", 10, "keep"},
      {"Space", "Show", 77, "keep"},
      {"Esc", "esc", 77, "keep"},
      {"Up", "up", 77, "keep"},
      {"Down", "down", 77, "keep"},
      {"q", "Quit", 77, "keep"},
      {"Q", "Quit", 77, "keep"},
      {"d", "Dir", 77, "keep"},
      {"D", "Dir", 77, "keep"},
      {"n", "nextbuffer", 77, "keep"},
      {"N", "nextbuffer", 77, "keep"},
      {"f Enter", "", 77, "*.pic"},
      {R"(F "*.cmp" Enter)", "", 77, "*.cmp"},
      {"PgUp Enter", "pgup", 77, "*.pic"},
      {"PgDn Enter", "pgdown", 77, "*.pic"},
      {R"(Home Enter)", "home", 77, "C:\\*.pic"},
      {R"(Home ".cmp" Enter)", "home", 77, "C:\\*.cmp"},
      {R"(Home "PIC1" Enter)", "home", 77, "C:\\PIC1.pic"},
      {R"(Home "\PICS\*.pic" Enter)", "home", 77, "C:\\\\PICS\\*.pic"},
      {R"(Home "A:X" Enter)", "home", 77, "A:X.pic"},
      // A leading dot that begins a relative path gets no "*".
      {R"(Home "..\plots\*.pic" Enter)", "home", 77, "C:\\..\\plots\\*.pic"},
      {R"(Home ".\a" Enter)", "home", 77, "C:\\.\\a"},
      {R"(m Enter "3" Enter)", "Movie", 77, "*.cmp"},
      {R"(R Enter)", "Movie", 77, "*.cmp"},
      {R"(c "2" Enter)", "Cycle", 77, "keep"},
  };
  // Each case gets a fresh reader, so no case sees the disk list or slot left by the one before.
  for (const CommandCase& c : cases) {
    Viewer& viewer = StartReader(c.script);
    EXPECT_EQ(Read(viewer), 0) << c.script;
    EXPECT_EQ(viewer.command_word, c.word) << c.script;
    EXPECT_EQ(viewer.command_slot, c.slot) << c.script;
    EXPECT_EQ(viewer.file_spec, c.file_spec) << c.script;
  }
}

TEST_F(CommandReaderTest, OtherKeys_AreIgnoredWithoutAMessage) {
  // Keys with no command fall through one after another until q, and nothing is written: the
  // screen stays all blank.
  Viewer& viewer = StartReader("x 5 Tab Enter Backspace End Left Right Ins Del Shift-F1 q");
  EXPECT_EQ(Read(viewer), 0);
  EXPECT_EQ(viewer.command_word, "Quit");
  EXPECT_EQ(ScreenText(), std::string(25, '\n'));
}

// Besides setting the slot as an output, a Display key also moves current_slot, here from 2 to 5.
TEST_F(CommandReaderTest, DisplayKey_MakesItsSlotCurrent) {
  Viewer& viewer = StartReader("F5");
  viewer.current_slot = 2;
  Read(viewer);
  EXPECT_EQ(viewer.current_slot, 5);
}

TEST_F(CommandReaderTest, Prompts_AreWrittenAsTheyShouldBe) {
  struct Case {
    const char* script;
    // Each entry is compared against Row(i + 1), starting at the top of the screen.
    std::vector<std::string> rows;  // rows from 1
  };
  const Case cases[] = {
      {R"(Alt-F4 "ab" Enter)",
       {"", "Enter the name of the plot file to load (* for all .pic files):", "ab"}},
      {R"(c "2" Enter)", {"Enter the speed factor for cycling through the plots (1 to 10): 2"}},
      {R"(m Enter "3" Enter)",
       {"Enter file specification (default = *.cmp): ", "", "", "No files found",
        "Enter the speed factor for cycling through the disk plots (1 to 10): 3"}},
      {R"(f "*.x" Enter)", {"Enter file specification (default = *.pic):", "*.x", "", "No files found"}},
      {R"(p "SUB" Enter)", {"Enter new path name: SUB", "Invalid directory"}},
  };
  // The m case writes "No files found" because the fixture's directory has no .cmp file. The p
  // case writes "Invalid directory" because SUB does not exist.
  for (const Case& c : cases) {
    StartReader(c.script);
    EXPECT_EQ(Read(*viewer_), 0) << c.script;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      std::string expected = c.rows[i];
      while (!expected.empty() && expected.back() == ' ') expected.pop_back();
      EXPECT_EQ(Row(static_cast<int>(i) + 1), expected) << c.script << " row " << i + 1;
    }
  }
}

TEST_F(CommandReaderTest, PathPrompt_ClearsTheRestOfTheRow) {
  Viewer& viewer = StartReader(R"(p "NOPE" Enter)");
  // Row 1 is filled with 79 '#' first. The prompt row then shows only prompt and answer, which
  // proves the prompt cleared the rest of its row.
  viewer.console.Write(std::string(79, '#'));
  viewer.console.GotoXY(1, 1);
  Read(viewer);
  EXPECT_EQ(Row(1), "Enter new path name: NOPE");
}

TEST_F(CommandReaderTest, Speed_AnyNumberIsStored) {
  // None of these answers is inside the "1 to 10" range the prompt names, and "7.25" is kept with
  // its fraction, so no range check or rounding happens. Uppercase C reads the speed too.
  for (const char* answer : {"0", "-2", "50", "7.25"}) {
    Viewer& viewer = StartReader(std::string("C \"") + answer + "\" Enter");
    Read(viewer);
    EXPECT_DOUBLE_EQ(viewer.speed_factor, std::stod(answer)) << answer;
  }
}

TEST_F(CommandReaderTest, Speed_EmptyLinesKeepTheReaderWaiting) {
  // Each bare Enter is skipped and the reader keeps waiting, so 4 is the first value read.
  Viewer& viewer = StartReader(R"(c Enter Enter "4" Enter)");
  EXPECT_EQ(Read(viewer), 0);
  EXPECT_DOUBLE_EQ(viewer.speed_factor, 4.0);
}

TEST_F(CommandReaderTest, Speed_TextThatIsNoNumberEndsTheProgramWith106) {
  Viewer& viewer = StartReader(R"(c "fast" Enter)");
  EXPECT_EQ(Read(viewer), 106);
}

// With no disk list pending, lowercase r reads as Movie and asks nothing. It only changes the
// speed: -1 and -0.5 become 999, while 0 and 4 stay as they were.
TEST_F(CommandReaderTest, Resume_SetsSpeed999OnlyWhenBelowZero) {
  struct Case {
    double before;
    double after;
  };
  for (Case c : {Case{-1.0, 999.0}, Case{-0.5, 999.0}, Case{4.0, 4.0}, Case{0.0, 0.0}}) {
    Viewer& viewer = StartReader("r");
    viewer.disk_list_pending = false;
    viewer.speed_factor = c.before;
    EXPECT_EQ(Read(viewer), 0);
    EXPECT_EQ(viewer.command_word, "Movie");
    EXPECT_DOUBLE_EQ(viewer.speed_factor, c.after) << c.before;
    EXPECT_EQ(viewer.file_spec, "keep") << "no specification asked once a list exists";
  }
}

TEST_F(CommandReaderTest, DiskKeys_AskNoMoreOnceAListWasBuilt) {
  // One 16384-byte .pic file lets "f Enter" build a disk list with one entry and clear
  // disk_list_pending.
  WriteFile("a.pic", std::string(16384, '\x01'));
  Viewer& viewer = StartReader("f Enter PgUp PgDn Home m \"2\" Enter R");
  Read(viewer);
  EXPECT_FALSE(viewer.disk_list_pending);
  EXPECT_EQ(viewer.disk_file_count, 1);
  // Each later Read reseeds file_spec to "keep", and every word here leaves it there, so none of
  // them asked for a specification again. m still asks for its speed, which the script answers
  // with "2".
  for (const char* word : {"pgup", "pgdown", "home", "Movie", "Movie"}) {
    EXPECT_EQ(Read(viewer), 0);
    EXPECT_EQ(viewer.command_word, word);
    EXPECT_EQ(viewer.file_spec, "keep") << word;
  }
}

TEST_F(CommandReaderTest, PageKey_MatchingNothingKeepsAsking) {
  // The root holds no .pic file, so the first PgDn with its default finds nothing and leaves the
  // list pending. The second PgDn then prompts again and stores "*.none".
  Viewer& viewer = StartReader("PgDn Enter PgDn \"*.none\" Enter");
  Read(viewer);
  EXPECT_TRUE(viewer.disk_list_pending);
  Read(viewer);
  EXPECT_EQ(viewer.file_spec, "*.none");
}

TEST_F(CommandReaderTest, WaitingKeys_AreThrownAwayWhenTheReaderStarts) {
  Viewer& viewer = StartReader("d");
  // Keys pushed before Read would give Quit and Display if they were read. The expected Dir shows
  // they were dropped and the scripted d was read.
  machine_->keyboard.PushChar('q');
  machine_->keyboard.PushExtended(static_cast<std::uint8_t>(pc::ScanCode::kF1));
  Read(viewer);
  EXPECT_EQ(viewer.command_word, "Dir");
}

TEST_F(CommandReaderTest, TypedAheadPair_OrdinaryKeyLeavesTheNextInTheBuffer) {
  // q and h wait together, but only q is taken as the command. h is still in the buffer
  // afterwards.
  Viewer& viewer = StartReader("[q h]");
  EXPECT_EQ(Read(viewer), 0);
  EXPECT_EQ(viewer.command_word, "Quit");
  EXPECT_EQ(viewer.file_spec, "keep") << "no load prompt";
  ASSERT_EQ(machine_->keyboard.Size(), 1u);
  EXPECT_EQ(machine_->keyboard.Take(), 'h');
}

TEST_F(CommandReaderTest, TypedAheadPair_ExtendedKeyLeavesTheNextInTheBuffer) {
  // F2 takes both its zero and its scan code, leaving q as the one waiting key.
  Viewer& viewer = StartReader("[F2 q]");
  EXPECT_EQ(Read(viewer), 0);
  EXPECT_EQ(viewer.command_word, "Display");
  EXPECT_EQ(viewer.command_slot, 2);
  ASSERT_EQ(machine_->keyboard.Size(), 1u);
}

TEST_F(CommandReaderTest, Help_IsShownAndTheReaderGoesOnWaiting) {
  // Help text goes to the out_ stream, and afterwards the list screen is drawn again with ZORIVAN
  // in row 2. The reader keeps reading until q.
  Viewer& viewer = StartReader("? dump x q");
  EXPECT_EQ(Read(viewer), 0);
  EXPECT_EQ(viewer.command_word, "Quit");
  EXPECT_NE(out_.str().find("The zorivan program allows you to view up to 10 plots"),
            std::string::npos);
  EXPECT_NE(Row(2).find("ZORIVAN"), std::string::npos) << "the list screen is drawn again";
}

TEST_F(CommandReaderTest, CtrlBreak_WhileWaitingEndsWith255) {
  // Ctrl-Break while waiting echoes "^C" on the blank screen and ends the program with 255.
  Viewer& viewer = StartReader("x Ctrl-Break");
  EXPECT_EQ(Read(viewer), 255);
  EXPECT_EQ(Row(1), "^C");
}

TEST_F(CommandReaderTest, Prompt_WhileAPictureIsShownBringsTheListScreenBack) {
  Viewer& viewer = StartReader(R"(c "1" Enter)");
  // With a picture shown, the prompt first brings back the list screen. Its question then lands on
  // row 18.
  viewer.graphics_on = true;
  Read(viewer);
  EXPECT_NE(Row(2).find("ZORIVAN"), std::string::npos);
  EXPECT_EQ(Row(18), "Enter the speed factor for cycling through the plots (1 to 10): 1");
}

// One answer to the path prompt and what it should leave.
struct PathCase {
  const char* answer;
  const char* path_name;  // afterwards
  bool invalid;           // "Invalid directory" written
};

TEST_F(CommandReaderTest, Path_ChangesDirectoryAndPathName) {
  const PathCase cases[] = {
      {"DATA", "C:\\DATA\\", false},
      {"C:\\DATA\\", "C:\\DATA\\", false},
      {"data\\sub", "C:\\DATA\\SUB\\", false},
      {"\\", "C:\\", false},
      {"", "C:\\", false},
      {"NOWHERE", "C:\\", true},
      {"Q:\\", "C:\\", true},  // no such drive
      {"1:", "C:\\", true},
  };
  for (const PathCase& c : cases) {
    // The directories are created again for each case, under root_, which stands for drive C here.
    std::filesystem::create_directories(root_ / "data" / "sub");
    std::string answer = c.answer;
    // An empty answer is scripted as a bare Enter, because a quoted empty string would type
    // nothing anyway.
    Viewer& viewer = StartReader(answer.empty() ? "p Enter" : "p \"" + answer + "\" Enter");
    EXPECT_EQ(Read(viewer), 0) << c.answer;
    EXPECT_EQ(viewer.command_word, "Path");
    // Successful answers come back upper-cased and ending in a backslash: "data\sub" gives
    // "C:\DATA\SUB\". An empty answer gives "C:\", and a failed answer leaves "C:\" as it was.
    EXPECT_EQ(viewer.path_name, c.path_name) << c.answer;
    std::string screen = ScreenText();
    EXPECT_EQ(screen.find("Invalid directory") != std::string::npos, c.invalid) << c.answer;
    // Success draws the list screen with the new PathName.
    EXPECT_EQ(Row(5) == std::string("Path-name: ") + c.path_name, !c.invalid) << c.answer;
  }
}

TEST_F(CommandReaderTest, Path_OtherDrive) {
  std::filesystem::create_directories(root_ / "c" / "data");
  std::filesystem::create_directories(root_ / "d" / "pics");
  // Drive numbers 2 and 3 stand for C and D, as the CurrentDrive checks below show. Each is mapped
  // to its own directory under root_.
  pc::Dos::DriveMap drives{{2, (root_ / "c").string()}, {3, (root_ / "d").string()}};
  std::string error;
  const char* script =
      R"(p "D:\NOWHERE" Enter p "d:\" Enter p "PICS" Enter p "C:" Enter p "D:\" Enter)";
  // The five p commands are parsed as one script, and each Read below takes the next one.
  auto parsed = pc::ParseKeyScript(script, error);
  ASSERT_TRUE(parsed) << error;
  machine_ = std::make_unique<pc::Machine>(pc::Dos(drives), pc::DefaultHeapBytes(),
                                           pc::MakeHeadlessFrontEnd(parsed, out_));
  viewer_ = std::make_unique<Viewer>(*machine_, std::vector<std::string>{});
  Viewer& viewer = *viewer_;
  viewer.path_name = "C:\\";
  // Called before the first Read, because this viewer is built by hand and not through
  // StartReader.
  InitAcceptedKeys(viewer);

  // A failed change leaves the drive switch in force and PathName as it was.
  Read(viewer);
  // "D:\NOWHERE" fails, yet the drive is already switched to 3.
  EXPECT_EQ(machine_->dos.CurrentDrive(), 3);
  EXPECT_EQ(viewer.path_name, "C:\\");
  EXPECT_NE(ScreenText().find("Invalid directory"), std::string::npos);

  Read(viewer);
  EXPECT_EQ(viewer.path_name, "D:\\");
  // The relative "PICS" is taken against D:'s current directory, the root.
  Read(viewer);
  EXPECT_EQ(viewer.path_name, "D:\\PICS\\");
  // A drive alone switches to that drive's own current directory.
  Read(viewer);
  EXPECT_EQ(viewer.path_name, "C:\\");
  EXPECT_EQ(machine_->dos.CurrentDrive(), 2);
  // A drive with its root backslash names the drive only: its current
  // directory is kept, so PathName need not be the root.
  Read(viewer);
  EXPECT_EQ(viewer.path_name, "D:\\PICS\\");
  EXPECT_EQ(machine_->dos.CurrentDrive(), 3);
}

}  // namespace
}  // namespace zorivan::testing
