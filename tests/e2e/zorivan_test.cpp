// The real zorivan executable, headless, driven by key scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

using e2e::Drive;
using e2e::Dumps;
using e2e::RunResult;

// Written under .pic names. When one is shown, the dump's mode line starts with "-- mode=cga", as
// the load-prompt test checks.
const std::string kRawCga(16384, '\x0F');
// A picture shown from these bytes puts "-- mode=vga" on the mode line, as the Esc test checks.
const std::string kRawVga(38559, '\x01');
// The explicit length 6 is required because the literal starts with a NUL byte. Without it the
// std::string constructor would stop at that byte and the file would be empty.
const std::string kCompressedCga("\x00\x40\x00\x02\xFF\xFF", 6);
// The contents of environ.par, which every started run reads from its configuration directory (the
// first argument). Without this file the program only reports "The file does not exist.", as the
// missing-file test shows.
const std::string kEnviron = "vga\r\n\r\n\r\n15\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// The list screen's bottom row (index 24). Tests compare it whole, so any change of spacing in the
// program breaks them.
const std::string kKeyBar =
    " ?=help  D=Directory  F-Key=display picture  Alt-F-Key=Load picture  P=Set path";

// gtest builds a new fixture for each test, so each test gets its own temporary drive and never
// sees another test's files.
class ZorivanTest : public ::testing::Test {
 protected:
  // The cwd argument is relative to the drive root. Each env entry replaces the default of the
  // same name, because Drive::Run puts the extra entries first.
  RunResult Run(const std::vector<std::string>& arguments, const std::string& script,
                const std::string& cwd = "", const std::vector<std::string>& env = {}) {
    // ZORIVAN_EXE is a macro that must be defined when this file is built, naming the executable
    // under test.
    return drive_.Run(ZORIVAN_EXE, arguments, script, cwd, env);
  }

  Drive drive_;
};

// Two dumps are expected: the one the script asks for, and the final dump the run always ends
// with.
TEST_F(ZorivanTest, Quit_LeavesTheListScreenAboveTheClearedCommandWindow) {
  drive_.Write("environ.par", kEnviron);
  RunResult run = Run({"."}, "dump q");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_EQ(dumps.size(), 2u) << run.out;
  const std::vector<std::string>& list = dumps[0];
  // The top frame is one corner, 78 double lines and another corner, 80 columns in all. Each of
  // these characters is 3 bytes in UTF-8, so the row holds 240 bytes.
  EXPECT_EQ(list[0], "╒" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╕");
  // The byte offset 38 is 3 bytes for the frame character plus 35 one-byte columns.
  EXPECT_EQ(list[1].find("ZORIVAN"), 38u) << "column 37, after a 3-byte frame character";
  EXPECT_EQ(list[4], "Path-name: C:\\");
  EXPECT_EQ(list[6], "Key    Picture file");
  EXPECT_EQ(list[7], "F 1");
  EXPECT_EQ(list[16], "F10");
  EXPECT_EQ(list[24], kKeyBar);
  EXPECT_EQ(list[25], "-- mode=text cursor=1,18");

  const std::vector<std::string>& last = dumps[1];
  // After quitting, rows 1 to 17 are unchanged and rows 18 to 24 are cleared. The "row + 1" in the
  // message gives 1-based row numbers.
  for (int row = 0; row < 17; ++row) EXPECT_EQ(last[row], list[row]) << "row " << row + 1;
  for (int row = 17; row < 24; ++row) EXPECT_EQ(last[row], "") << "row " << row + 1;
  EXPECT_EQ(last[24], kKeyBar);
  EXPECT_EQ(last[25], "-- mode=text cursor=1,20");
}

// The expected slots show the two passes. First, F1 and F2 get the .pic files of the bare names a
// and c. Then the arguments are taken again in order: a's .cmp, the named b.pic, and c's .cmp. No
// argument gives b a .cmp because b.pic already has an extension.
TEST_F(ZorivanTest, Arguments_FillSlotsInTwoPasses) {
  drive_.Write("cfg/environ.par", kEnviron);
  for (const char* name : {"plots/a.pic", "plots/b.pic", "plots/c.pic"}) drive_.Write(name, kRawCga);
  for (const char* name : {"plots/a.cmp", "plots/c.cmp"}) drive_.Write(name, kCompressedCga);
  // "../cfg" is resolved from the working directory "plots", so the configuration is found in the
  // drive's cfg directory.
  RunResult run = Run({"../cfg", "a", "b.pic", "c"}, "q", "plots");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_FALSE(dumps.empty()) << run.out;
  const std::vector<std::string>& last = dumps.back();
  EXPECT_EQ(last[4], "Path-name: C:\\PLOTS\\");
  EXPECT_EQ(last[7], "F 1    C:\\PLOTS\\A.PIC");
  EXPECT_EQ(last[8], "F 2    C:\\PLOTS\\C.PIC");
  EXPECT_EQ(last[9], "F 3    C:\\PLOTS\\A.CMP");
  EXPECT_EQ(last[10], "F 4    C:\\PLOTS\\B.PIC");
  EXPECT_EQ(last[11], "F 5    C:\\PLOTS\\C.CMP");
  // Five files were found, so the sixth slot stays empty.
  EXPECT_EQ(last[12], "F 6");
}

TEST_F(ZorivanTest, EnvironParMissing_ReportsAndExitsWithZero) {
  struct Case {
    const char* directory;
    const char* message;
  };
  // "." exists but has no environ.par, while "nothere" is no directory at all. Each gives its own
  // message on the same error screen.
  for (Case c : {Case{".", "The file does not exist."}, Case{"nothere", "Path not found."}}) {
    RunResult run = Run({c.directory}, "q");
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::vector<std::string>> dumps = Dumps(run.out);
    ASSERT_EQ(dumps.size(), 1u) << run.out;
    EXPECT_EQ(dumps[0][0], "*** Error detected ***");
    EXPECT_EQ(dumps[0][1], "");
    EXPECT_EQ(dumps[0][2], c.message);
    EXPECT_EQ(dumps[0][3], "") << "nothing more";
    // The failure must be the program's own report, not a run-time error.
    EXPECT_EQ(run.out.find("Runtime error"), std::string::npos);
  }
}

TEST_F(ZorivanTest, VersionAndHelp_OnlyAsTheExactFirstArgument) {
  RunResult version = Run({"--version"}, "q");
  EXPECT_EQ(version.exit_code, 0);
  // PC_VERSION must be defined as a string literal when this file is built. Adjacent literals are
  // joined into one expected text.
  EXPECT_EQ(version.out, std::string("zorivan ") + PC_VERSION +
                             " (the release of this program)\n"
                             "v. 3.4 (the viewer's version, as its home screen shows it)\n");

  RunResult help = Run({"--help", "a.pic"}, "q");
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 tests a prefix: the help text must start with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: zorivan [CONFIGDIR [PICTURE...]]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("PC_DISPLAY"), std::string::npos) << help.out;
  // How to name a host file: its drive in front, C: over the host's root.
  EXPECT_NE(help.out.find("PC_DRIVES=C=/ zorivan CONFIGDIR C:/home/me/a.pic"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("works as it is"), std::string::npos) << help.out;
  // Each help line, measured in bytes up to its newline, must fit in 79 columns.
  for (std::size_t at = 0, end = 0; at < help.out.size(); at = end + 1) {
    end = help.out.find('\n', at);
    EXPECT_LE(end - at, 79u) << "a help line wider than a terminal: " << help.out.substr(at, end - at);
  }
  EXPECT_TRUE(Dumps(help.out).empty()) << "the PC never started";

  // Any other first word is the configuration directory.
  drive_.Write("--helpful/environ.par", kEnviron);
  drive_.Write("a.pic", kRawCga);
  // Because the first word is not exactly a flag, "--helpful" is the configuration directory. "a"
  // then finds a.pic in the working directory, and a later "--version" is just one more picture
  // name.
  RunResult directory = Run({"--helpful", "a", "--version"}, "q");
  EXPECT_EQ(directory.exit_code, 0);
  std::vector<std::vector<std::string>> dumps = Dumps(directory.out);
  ASSERT_FALSE(dumps.empty()) << directory.out;
  EXPECT_EQ(dumps.back()[7], "F 1    C:\\A.PIC");
  EXPECT_EQ(directory.out.find("zorivan " PC_VERSION), std::string::npos);
  EXPECT_EQ(directory.out.find("Usage:"), std::string::npos);
}

// With 30000 bytes of heap the load buffer does not fit. The run ends with run-time error 203,
// both as the exit code and on standard output, and the program's own error screen never appears.
TEST_F(ZorivanTest, SmallHeap_LoadBufferFailsWithTheRunTimesOwnReport) {
  drive_.Write("environ.par", kEnviron);
  RunResult run = Run({"."}, "q", "", {"PC_HEAP=30000"});
  EXPECT_EQ(run.exit_code, 203) << run.err;
  EXPECT_NE(run.out.find("Runtime error 203 at "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("*** Error detected ***"), std::string::npos);
}

TEST_F(ZorivanTest, SmallHeap_GraphicsDriverThatDoesNotFitEndsNothing) {
  drive_.Write("environ.par", kEnviron);
  drive_.Write("a.cmp", kCompressedCga);
  // Room for the load buffer, and a byte short of the 6 KiB graphics driver:
  // the slide show, the movie and its resume enter the adapter's mode first.
  const std::string heap = "PC_HEAP=" + std::to_string(50001 + 6 * 1024 - 1);
  // "nomatch" names no file, so only a.cmp can be used later. Each of the C, M and R commands is
  // followed by a dump, and the final dump makes four.
  RunResult run = Run({".", "nomatch"},
                      "C \"1\" Enter +50 x dump "
                      "M Enter \"1\" Enter +50 x dump "
                      "R +50 x dump q",
                      "", {heap});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find("Error detected"), std::string::npos) << run.out;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_EQ(dumps.size(), 4u) << run.out;
  for (std::size_t i = 0; i < 3; ++i) {
    // After each failed command the screen is back in text mode with slot 1 still empty.
    EXPECT_EQ(dumps[i][25].rfind("-- mode=text", 0), 0u) << "step " << i;
    EXPECT_EQ(dumps[i][7], "F 1") << "step " << i;
  }
  // The movie's only file cannot be loaded either: its message is the last.
  EXPECT_NE(run.out.find("Insufficient memory for loading another plot"), std::string::npos)
      << run.out;
}

TEST_F(ZorivanTest, EndlessKeyScript_RefusedWithMessageAndExitCodeTwo) {
  drive_.Write("environ.par", kEnviron);
  // This entry replaces the default PC_KEYS. The endless file is refused before the program
  // starts: exit code 2, a message on standard error, and nothing on standard output.
  RunResult run = Run({"."}, "q", "", {"PC_KEYS=/dev/zero"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find("PC_KEYS file \"/dev/zero\": longer than 16777216 bytes"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "") << "the program never started";
}

TEST_F(ZorivanTest, CtrlBreak_ReportsUnknownErrorWithExitCodeZero) {
  drive_.Write("environ.par", kEnviron);
  RunResult run = Run({"."}, "x");  // the script runs out: the keyboard gives Ctrl-Break
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_FALSE(dumps.empty());
  const std::vector<std::string>& last = dumps.back();
  // Row 18 shows the echoed break, and the error screen follows below it.
  EXPECT_EQ(last[17], "^C");
  EXPECT_EQ(last[18], "*** Error detected ***");
  EXPECT_EQ(last[20], "Unknown error");
}

TEST_F(ZorivanTest, Esc_OnAPictureReturnsToTheListAndOnTextEnds) {
  drive_.Write("environ.par", kEnviron);
  drive_.Write("a.pic", kRawVga);
  // The first Esc leaves the picture for the list. The second Esc, on the list, ends the run.
  RunResult run = Run({".", "a"}, "F1 dump Esc dump Esc dump q");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_EQ(dumps.size(), 3u) << run.out;  // the last "dump" comes after the end
  EXPECT_EQ(dumps[0][25].rfind("-- mode=vga", 0), 0u);
  // The list screen, then the loop's empty status line.
  EXPECT_EQ(dumps[1][25], "-- mode=text cursor=1,19");
  EXPECT_EQ(dumps[1][7], "F 1    C:\\A.PIC");
  EXPECT_EQ(dumps[2][7], "F 1    C:\\A.PIC");
  EXPECT_EQ(dumps[2][17], "");
  EXPECT_EQ(dumps[2][25], "-- mode=text cursor=1,19");
}

TEST_F(ZorivanTest, LoadPrompt_LoadsIntoTheSlotOfTheKey) {
  drive_.Write("environ.par", kEnviron);
  drive_.Write("pics/p.pic", kRawCga);
  // The raw string keeps the backslash as typed. Alt-F4 opens the prompt, Enter loads and shows
  // the picture, and Space returns to the list.
  RunResult run = Run({"."}, R"(Alt-F4 dump "pics\p" Enter dump Space dump q)");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_GE(dumps.size(), 3u) << run.out;
  EXPECT_EQ(dumps[0][17], "");
  EXPECT_EQ(dumps[0][18], "Enter the name of the plot file to load (* for all .pic files):");
  EXPECT_EQ(dumps[0][25], "-- mode=text cursor=1,20");
  EXPECT_EQ(dumps[1][25].rfind("-- mode=cga", 0), 0u) << "the loaded picture is shown";
  // The slot keeps the directory in the case it was typed and upper-cases only the file's name.
  EXPECT_EQ(dumps[2][10], "F 4    C:\\pics\\P.PIC") << "the directory as typed";
}

TEST_F(ZorivanTest, LongHostName_LoadsFromTheCommandLineAndTheLoadPrompt) {
  drive_.Write("environ.par", kEnviron);
  drive_.Write("longfilename.pic", kRawCga);
  drive_.Write("plots/anotherlongname.pic", kRawVga);
  RunResult run =
      Run({".", "longfilename.pic"}, R"(Alt-F2 "plots/anotherlongname" Enter Space dump q)");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find("No files found"), std::string::npos) << run.out;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_GE(dumps.size(), 1u) << run.out;
  // Host names longer than 8 characters are listed in a cut form ending in "~1". A forward slash
  // typed at the prompt is kept as it was typed.
  EXPECT_EQ(dumps[0][7], "F 1    C:\\LONGFI~1.PIC");
  EXPECT_EQ(dumps[0][8], "F 2    C:\\plots/ANOTHE~1.PIC");
}

TEST_F(ZorivanTest, LongHostName_ItsCutFormWinsWhenThatFileExists) {
  drive_.Write("environ.par", kEnviron);
  drive_.Write("longfilename.pic", kRawCga);
  drive_.Write("longfile.pic", kRawVga);
  RunResult run = Run({".", "longfilename.pic"}, "q");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_EQ(dumps.size(), 1u) << run.out;
  // Because longfile.pic exists, the argument resolves to it rather than to the long name, and
  // only one slot is filled.
  EXPECT_EQ(dumps[0][7], "F 1    C:\\LONGFILE.PIC");
  EXPECT_EQ(dumps[0][8], "F 2");
}

TEST_F(ZorivanTest, TypedAheadKeys_QuitDoesNotTurnIntoALoadPrompt) {
  drive_.Write("environ.par", kEnviron);
  // The bracketed keys are typed ahead. The h after q must not open the load prompt, and only the
  // final dump appears.
  RunResult run = Run({"."}, "[q h]");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("Enter the name of the plot file"), std::string::npos) << run.out;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0][25], "-- mode=text cursor=1,20");
}

TEST_F(ZorivanTest, Path_ChangesPathNameAndRedrawsTheList) {
  drive_.Write("environ.par", kEnviron);
  drive_.Write("sub/dir/x.pic", kRawCga);
  // The second path does not exist, so Path-name keeps the first path and row 20 reports the
  // failure.
  RunResult run = Run({"."}, R"(p "sub\dir\" Enter dump p "nope" Enter dump q)");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_GE(dumps.size(), 2u) << run.out;
  EXPECT_EQ(dumps[0][4], "Path-name: C:\\SUB\\DIR\\");
  EXPECT_EQ(dumps[1][4], "Path-name: C:\\SUB\\DIR\\");
  EXPECT_EQ(dumps[1][18], "Enter new path name: nope");
  EXPECT_EQ(dumps[1][19], "Invalid directory");
}

// The "colours" command puts 25 lines before any dump, each with two hex digits per column: 160
// characters per row. The rows are read directly rather than through Dumps.
TEST_F(ZorivanTest, Colours_ListScreenAndCommandWindow) {
  drive_.Write("environ.par", kEnviron);
  RunResult run = Run({"."}, "colours q");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (int row = 0; row < 25; ++row) {
    std::size_t end = run.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    rows.push_back(run.out.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(rows[0].substr(0, 2), "1a");          // box: 10 on 1
  EXPECT_EQ(rows[4].substr(0, 2), "17");          // "Path-name: " 7 on 1
  // Offset 22 is column 12, just after the 11 characters of "Path-name: ".
  EXPECT_EQ(rows[4].substr(22, 2), "1e");         // PathName 14 on 1
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(rows[20][column * 2], '1') << "CommandWindow background, column " << column + 1;
  }
  EXPECT_EQ(rows[24].substr(0, 2), "70");         // key bar: 0 on 7
  // Offset 158 is the 80th column's pair of digits.
  EXPECT_EQ(rows[24].substr(158, 2), "70");       // column 80 too
}

TEST_F(ZorivanTest, OverlongArgument_IsHandledWithoutACrash) {
  drive_.Write("environ.par", kEnviron);
  // A 300-character name matches no file: no slot is filled and standard error stays empty.
  RunResult run = Run({".", std::string(300, 'p')}, "q");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_FALSE(dumps.empty());
  EXPECT_EQ(dumps.back()[7], "F 1");
}

TEST_F(ZorivanTest, Help_ShowsAndReturnsToTheList) {
  drive_.Write("environ.par", kEnviron);
  // "?" shows the help page, and F1 there returns to the list instead of showing slot 1.
  RunResult run = Run({"."}, "? dump F1 dump q");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::vector<std::string>> dumps = Dumps(run.out);
  ASSERT_GE(dumps.size(), 2u) << run.out;
  EXPECT_EQ(dumps[0][0], "The zorivan program allows you to view up to 10 plots which have previously");
  EXPECT_EQ(dumps[1][4], "Path-name: C:\\");
}

}  // namespace
