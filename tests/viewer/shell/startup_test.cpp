/*
 * Runs the viewer's start-up end to end through StartUpTest. Each test writes files on the
 * emulated C: drive, starts a viewer with a key script and command-line arguments, runs it, and
 * checks viewer fields, screen rows and the exit code. The tests cover reading environ.par from
 * the directory named by the first argument (the root when there is none), filling the ten picture
 * slots from the later arguments, the main loop's keys, and how errors end the run through the
 * exit report. A few tests call AllocateLoadBuffer and LoadCommandLinePictures directly inside
 * RunBody, because the list screen otherwise wipes the start-up lines before they can be read.
 */
#include "viewer/shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test.h"
#include "viewer/store/picture_store.h"

namespace zorivan::testing {
namespace {

// Picture files: a raw cga picture is any 16384-byte file, a compressed one
// its TypeWord (16384 = 4000h, least significant byte first) and no records.
const std::string kRawCga(16384, '\x55');
// The explicit length of 2 keeps the leading zero byte; the const char* constructor alone would
// stop at it and give an empty string.
const std::string kCompressedCga("\x00\x40", 2);
// Five CRLF lines: the screen type, two lines no check looks at, then foreground 15 and background
// 1. The tests that share it only need an environ.par that reads without error.
const std::string kEnviron = "vga\r\nunused\r\nunused\r\n15\r\n1\r\n";

class StartUpTest : public ShellTest {
 protected:
  // Runs the whole viewer; returns its exit code.
  int RunViewerWith(std::string_view script, std::vector<std::string> arguments) {
    Viewer& viewer = Start(script, std::move(arguments));
    return RunViewer(viewer);
  }

  std::vector<std::string> SlotNames() const {
    std::vector<std::string> names;
    // Every slot's file name in slot order, with an empty string for an unused slot, so one vector
    // comparison checks both which pictures loaded and where.
    for (const PictureSlot& slot : viewer_->slots) names.push_back(slot.file_name);
    return names;
  }

  // The run's written output, which includes the lines each dump key in the script adds; tests
  // search it for the "-- mode=" markers.
  std::string Output() const { return out_.str(); }
};

// No picture is loaded even though a.pic sits in the root. Rows 8 and 17 show the first and last
// F-key labels of the empty list.
TEST_F(StartUpTest, NoArgument_ReadsEnvironParFromTheRootAndLoadsNothing) {
  WriteFile("environ.par", "ega\r\n\r\n\r\n14\r\n2\r\n");
  WriteFile("a.pic", kRawCga);
  EXPECT_EQ(RunViewerWith("q", {}), 0);
  EXPECT_EQ(viewer_->screen_type, "ega");
  EXPECT_EQ(viewer_->foreground_colour, 14);
  EXPECT_EQ(viewer_->background_colour, 2);
  EXPECT_EQ(SlotNames(), std::vector<std::string>(10, ""));
  EXPECT_EQ(Row(8), "F 1");
  EXPECT_EQ(Row(17), "F10");
}

TEST_F(StartUpTest, EnvironPar_LinesAreReadAsWritten) {
  struct Case {
    std::string content;
    std::string screen_type;
    int foreground;
    int background;
  };
  const Case cases[] = {
      {"vga", "vga", 0, 0},
      {"EGA\r\n\r\n\r\n1\r\n2\r\n", "EGA", 1, 2},
      {"ega \r\n\r\n\r\n1\r\n2\r\n", "ega ", 1, 2},
      {"hercules-and-more\r\n\r\n\r\n1\r\n2", "hercules-a", 1, 2},
      {"vga\r\n\r\n\r\n\r\n7\r\n9\r\n", "vga", 7, 9},  // empty line 4
      {"vga\r\n\r\n\r\n300\r\n-1\r\n", "vga", 44, 255},  // low 8 bits
      {"vga\r2\r3\r 12 x\r\t5\r6\r7\r8\r9\r10\r11\r12\r", "vga", 12, 5},
      {"vga\r\n\r\n\r\n\x1A" "5\r\n6\r\n", "vga", 0, 0},  // Ctrl-Z ends the file
      {"", "", 0, 0},
  };
  // Each pass rewrites cfg/environ.par and makes a new run with "cfg" as the only argument.
  for (const Case& c : cases) {
    WriteFile("cfg/environ.par", c.content);
    EXPECT_EQ(RunViewerWith("q", {"cfg"}), 0);
    EXPECT_EQ(viewer_->screen_type, c.screen_type) << c.content;
    EXPECT_EQ(viewer_->foreground_colour, c.foreground) << c.content;
    EXPECT_EQ(viewer_->background_colour, c.background) << c.content;
  }
}

TEST_F(StartUpTest, EnvironPar_HugeFileIsReadOnlyAsFarAsItsElevenLines) {
  // Eleven lines, then 3 GiB of a sparse file: the lines come out as ever,
  // without the rest being read into memory.
  WriteFile("cfg/environ.par", "ega\r\n\r\n\r\n14\r\n2\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n");
  // std::uintmax_t keeps the shift out of int: 3 << 30 is 3221225472 bytes, beyond INT_MAX.
  std::filesystem::resize_file(root_ / "cfg" / "environ.par", std::uintmax_t{3} << 30);
  EXPECT_EQ(RunViewerWith("q", {"cfg"}), 0);
  EXPECT_EQ(viewer_->screen_type, "ega");
  EXPECT_EQ(viewer_->foreground_colour, 14);
  EXPECT_EQ(viewer_->background_colour, 2);
  EXPECT_EQ(Row(8), "F 1") << "the list screen came up";
}

TEST_F(StartUpTest, EnvironPar_FailuresEndThroughTheExitReport) {
  struct Case {
    std::string argument;
    std::string content;  // written to cfg/environ.par
    std::string message;
  };
  // "14,x" is no number, because the comma does not end it as a blank would. "elsewhere" exists
  // but holds no environ.par. "nowhere\\deeper" names a directory that does not exist. Each
  // failure still gives exit code 0, with nothing from the run-time in report_.
  const Case cases[] = {
      {"cfg", "vga\r\n\r\n\r\n14,x\r\n1\r\n", "Invalid numeric value in text file."},
      {"elsewhere", "vga", "The file does not exist."},
      {"nowhere\\deeper", "vga", "Path not found."},
  };
  for (const Case& c : cases) {
    WriteFile("cfg/environ.par", c.content);
    // Recreated on every pass so that the "elsewhere" case fails on the missing file and not on a
    // missing directory.
    std::filesystem::create_directories(root_ / "elsewhere");
    EXPECT_EQ(RunViewerWith("q", {c.argument}), 0) << c.argument;
    EXPECT_EQ(Row(1), "*** Error detected ***") << c.argument;
    EXPECT_EQ(Row(3), c.message) << c.argument;
    EXPECT_EQ(Row(4), "") << "nothing more";
    EXPECT_EQ(report_.str(), "");
  }
}

TEST_F(StartUpTest, EnvironPar_ArgumentWithATrailingBackslashStillFindsIt) {
  WriteFile("cfg/environ.par", "cga");
  EXPECT_EQ(RunViewerWith("q", {"cfg\\"}), 0);
  EXPECT_EQ(viewer_->screen_type, "cga");
}

TEST_F(StartUpTest, EnvironPar_OverlongArgumentIsAPathError) {
  // Only the heading and the presence of some message are checked, not its wording.
  EXPECT_EQ(RunViewerWith("q", {std::string(300, 'd')}), 0);
  EXPECT_EQ(Row(1), "*** Error detected ***");
  EXPECT_FALSE(Row(3).empty());
}

// The root gives "C:\\" with no second backslash, while a subdirectory gets one appended. The
// second run changes directory after Start but before RunViewer, so path_name is taken from the
// current directory at run time.
TEST_F(StartUpTest, PathName_EndsInExactlyOneBackslash) {
  WriteFile("environ.par", kEnviron);
  EXPECT_EQ(RunViewerWith("q", {}), 0);
  EXPECT_EQ(viewer_->path_name, "C:\\");
  EXPECT_EQ(Row(5), "Path-name: C:\\");

  // Writing a file inside data/sub creates the directories that ChangeDirectory then enters.
  WriteFile("data/sub/x", "");
  Viewer& viewer = Start("q", {"\\"});
  ASSERT_EQ(machine_->dos.ChangeDirectory("\\DATA\\SUB"), 0);
  EXPECT_EQ(RunViewer(viewer), 0);
  EXPECT_EQ(viewer.path_name, "C:\\DATA\\SUB\\");
}

TEST_F(StartUpTest, Arguments_TwoPassesFillSlotsInOrder) {
  WriteFile("environ.par", kEnviron);
  for (const char* name : {"a.pic", "b.pic", "c.pic"}) WriteFile(name, kRawCga);
  for (const char* name : {"a.cmp", "c.cmp"}) WriteFile(name, kCompressedCga);
  // Trace: pass one tries only the names without an extension, as .pic, giving A.PIC and C.PIC in
  // slots 1 and 2. Pass two goes through the names again, trying .cmp for the bare ones and the
  // typed name otherwise, giving A.CMP, B.PIC and C.CMP in slots 3 to 5. The first argument "\\"
  // is only the directory of environ.par and loads nothing.
  EXPECT_EQ(RunViewerWith("q", {"\\", "a", "b.pic", "c"}), 0);
  std::vector<std::string> expected = {"C:\\A.PIC", "C:\\C.PIC", "C:\\A.CMP", "C:\\B.PIC",
                                       "C:\\C.CMP", "", "", "", "", ""};
  EXPECT_EQ(SlotNames(), expected);
  // Rows 8 to 17 list F 1 to F10, so row 12 is slot 5.
  EXPECT_EQ(Row(8), "F 1    C:\\A.PIC");
  EXPECT_EQ(Row(12), "F 5    C:\\C.CMP");
}

TEST_F(StartUpTest, Arguments_MissingPictureUsesNoSlot) {
  WriteFile("environ.par", kEnviron);
  for (const char* name : {"b.pic", "c.pic"}) WriteFile(name, kRawCga);
  for (const char* name : {"a.cmp", "c.cmp"}) WriteFile(name, kCompressedCga);
  EXPECT_EQ(RunViewerWith("dump q", {"\\", "a", "b.pic", "c"}), 0);
  std::vector<std::string> expected = {"C:\\C.PIC", "C:\\A.CMP", "C:\\B.PIC", "C:\\C.CMP", "", "",
                                       "", "", "", ""};
  EXPECT_EQ(SlotNames(), expected);

  // The start-up lines are wiped by the list screen: look at them before it.
  Viewer& viewer = Start("", {"\\", "a", "b.pic", "c"});
  // environ.par is not read on this path, so the screen type is set by hand before loading.
  viewer.screen_type = "vga";
  RunBody([&] {
    AllocateLoadBuffer(viewer);
    LoadCommandLinePictures(viewer);
  });
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += Row(row) + "\n";
  // The missing a.pic is reported with "No files found" and takes no slot, so C.PIC moves up to
  // slot 1.
  EXPECT_NE(screen.find("\nNo files found\n"), std::string::npos) << screen;
  EXPECT_EQ(SlotNames(), expected);
}

TEST_F(StartUpTest, Arguments_FailedLoadMessageIsWrittenAfterItsName) {
  // The 38559-byte file is taken as a vga picture. Unlike a missing file, its refusal still uses
  // up slot 1, which stays empty, so c.pic lands in slot 2.
  WriteFile("v.pic", std::string(38559, '\x01'));  // a vga picture: refused on a cga machine
  WriteFile("c.pic", kRawCga);
  Viewer& viewer = Start("", {"\\", "v", "c"});
  viewer.screen_type = "cga";
  RunBody([&] {
    AllocateLoadBuffer(viewer);
    LoadCommandLinePictures(viewer);
  });
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += Row(row) + "\n";
  const std::string refusal = "Can't load vga plots with VGA card.\n";
  std::size_t at = screen.find(refusal);
  ASSERT_NE(at, std::string::npos) << screen;
  // Searching again from one past the first hit shows the refusal appears only once.
  EXPECT_EQ(screen.find(refusal, at + 1), std::string::npos) << "written once, for v.pic";
  EXPECT_EQ(viewer.Slot(1).file_name, "");
  EXPECT_EQ(viewer.Slot(2).file_name, "C:\\C.PIC") << "the refused file still used its slot";
}

TEST_F(StartUpTest, OneArgument_LoadsPicThenCmpFilesOfTheCurrentDirectory) {
  WriteFile("cfg/environ.par", kEnviron);
  WriteFile("data/q1.cmp", kCompressedCga);
  WriteFile("data/p1.pic", kRawCga);
  WriteFile("data/p2.pic", kRawCga);
  // "..\\cfg" is resolved from \\DATA, which is entered after Start. With only this one argument,
  // every .pic of the current directory loads in name order, then every .cmp, and file_spec keeps
  // the last mask used.
  Viewer& viewer = Start("q", {"..\\cfg"});
  ASSERT_EQ(machine_->dos.ChangeDirectory("\\DATA"), 0);
  EXPECT_EQ(RunViewer(viewer), 0);
  std::vector<std::string> expected = {"C:\\DATA\\P1.PIC", "C:\\DATA\\P2.PIC", "C:\\DATA\\Q1.CMP",
                                       "", "", "", "", "", "", ""};
  EXPECT_EQ(SlotNames(), expected);
  EXPECT_EQ(viewer.file_spec, "*.cmp");
}

TEST_F(StartUpTest, OneArgument_TenSlotsAtMost) {
  WriteFile("environ.par", kEnviron);
  // Twelve .pic files, p10 to p21. P10 lands in slot 1 and P19 in slot 10, so the slots are full
  // before P20, P21 or q.cmp.
  for (int i = 10; i < 22; ++i) WriteFile("p" + std::to_string(i) + ".pic", kRawCga);
  WriteFile("q.cmp", kCompressedCga);
  EXPECT_EQ(RunViewerWith("q", {"\\"}), 0);
  EXPECT_EQ(viewer_->Slot(1).file_name, "C:\\P10.PIC");
  EXPECT_EQ(viewer_->Slot(10).file_name, "C:\\P19.PIC");
}

TEST_F(StartUpTest, Arguments_WildcardOfTwelveFilesLeavesNoSlotForLaterNames) {
  WriteFile("environ.par", kEnviron);
  for (int i = 10; i < 22; ++i) WriteFile("p" + std::to_string(i) + ".pic", kRawCga);
  WriteFile("z.pic", kRawCga);
  // "p*" fills all ten slots by itself (P10 to P19), so z.pic, named after it, finds none.
  EXPECT_EQ(RunViewerWith("q", {"\\", "p*", "z.pic"}), 0);
  EXPECT_EQ(viewer_->Slot(10).file_name, "C:\\P19.PIC");
  for (const PictureSlot& slot : viewer_->slots) EXPECT_NE(slot.file_name, "C:\\Z.PIC");
}

TEST_F(StartUpTest, Arguments_TwelfthAndLaterAreIgnored) {
  WriteFile("environ.par", kEnviron);
  WriteFile("a.pic", kRawCga);
  // The directory argument, ten missing x0..x9.pic, then a.pic as the twelfth argument. a.pic is
  // never loaded, and the missing files take no slot, so every slot stays empty.
  std::vector<std::string> arguments = {"\\"};
  for (int i = 0; i < 10; ++i) arguments.push_back("x" + std::to_string(i) + ".pic");
  arguments.push_back("a.pic");
  EXPECT_EQ(RunViewerWith("q", arguments), 0);
  EXPECT_EQ(SlotNames(), std::vector<std::string>(10, ""));
}

TEST_F(StartUpTest, Arguments_DotInTheDirectoryPartCountsAsAnExtension) {
  WriteFile("environ.par", kEnviron);
  WriteFile("a", kRawCga);
  WriteFile("a.pic", kRawCga);
  WriteFile("a.cmp", kCompressedCga);
  WriteFile("data/x", "");
  // "..\\a" has a dot in its directory part, so it counts as having an extension. It is loaded as
  // typed, as the file "a" one level up, and neither A.PIC nor A.CMP is tried.
  Viewer& viewer = Start("q", {"\\", "..\\a"});
  ASSERT_EQ(machine_->dos.ChangeDirectory("\\DATA"), 0);
  EXPECT_EQ(RunViewer(viewer), 0);
  EXPECT_EQ(viewer.Slot(1).file_name, "C:\\DATA\\..\\A");
  EXPECT_EQ(viewer.Slot(2).file_name, "");
}

TEST_F(StartUpTest, Quit_ClearsOnlyTheCommandWindow) {
  WriteFile("environ.par", kEnviron);
  // Quitting blanks only rows 18 to 24. The path on row 5, the F-key list through row 17 and the
  // help line on row 25 stay, and the adapter is left in text mode.
  EXPECT_EQ(RunViewerWith("f \"*.none\" Enter q", {}), 0);
  EXPECT_EQ(Row(5), "Path-name: C:\\");
  EXPECT_EQ(Row(17), "F10");
  for (int row = 18; row <= 24; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(Row(25), " ?=help  D=Directory  F-Key=display picture  Alt-F-Key=Load picture  P=Set path");
  // The loop's empty status line, then the exit report's empty line.
  EXPECT_EQ(CursorRow(), 20);
  EXPECT_EQ(machine_->adapter.mode(), pc::VideoMode::kText);
}

TEST_F(StartUpTest, EscOnTheTextScreen_EndsTheProgram) {
  WriteFile("environ.par", kEnviron);
  // Esc on the text screen ends the loop at once, so q is never read. command_word keeps "esc",
  // and the cursor is one row higher than after q, which adds the loop's empty status line.
  EXPECT_EQ(RunViewerWith("Esc q", {}), 0);
  for (int row = 18; row <= 24; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(Row(8), "F 1");
  EXPECT_EQ(CursorRow(), 19) << "only the exit report's empty line";
  EXPECT_EQ(viewer_->command_word, "esc");
}

TEST_F(StartUpTest, EscOnAPicture_BringsTheListBackAndGoesOn) {
  WriteFile("environ.par", kEnviron);
  WriteFile("a.pic", kRawCga);
  // F1 shows slot 1 (A.PIC) in cga mode. Esc there returns to the text list instead of ending, and
  // the later q quits, leaving command_word "Quit".
  EXPECT_EQ(RunViewerWith("F1 dump Esc dump q", {"\\", "a"}), 0);
  const std::string out = Output();
  std::size_t first = out.find("-- mode=cga");
  ASSERT_NE(first, std::string::npos) << out;
  // Searching from the cga marker checks that text mode comes after it.
  EXPECT_NE(out.find("-- mode=text", first), std::string::npos) << out;
  EXPECT_EQ(viewer_->command_word, "Quit");
}

TEST_F(StartUpTest, TextScreen_EveryCommandIsFollowedByAnEmptyLine) {
  WriteFile("environ.par", kEnviron);
  // Each n moves the cursor down one empty line: row 19 after the first, row 20 after the second.
  EXPECT_EQ(RunViewerWith("n dump n dump q", {}), 0);
  const std::string out = Output();
  EXPECT_NE(out.find("-- mode=text cursor=1,19\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-- mode=text cursor=1,20\n"), std::string::npos) << out;
}

TEST_F(StartUpTest, Dir_PromptsAndListsWithTheDefaultMask) {
  WriteFile("environ.par", kEnviron);
  WriteFile("a.pic", kRawCga);
  // Enter with nothing typed keeps the offered "*.pic" in directory_mask.
  EXPECT_EQ(RunViewerWith("d dump Enter q", {}), 0);
  EXPECT_NE(Output().find("\nEnter directory mask (*.pic):\n"), std::string::npos) << Output();
  EXPECT_EQ(viewer_->directory_mask, "*.pic");
}

TEST_F(StartUpTest, CtrlBreak_IsReportedAsUnknownErrorWithExitCodeZero) {
  WriteFile("environ.par", kEnviron);
  // The break echoes ^C on row 18 and ends through the viewer's own report: heading on row 19, a
  // blank row 20, "Unknown error" on row 21, and exit code 0.
  EXPECT_EQ(RunViewerWith("Ctrl-Break", {}), 0);
  EXPECT_EQ(Row(18), "^C");
  EXPECT_EQ(Row(19), "*** Error detected ***");
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(21), "Unknown error");
}

TEST_F(StartUpTest, SpeedThatIsNoNumber_IsReportedAndEndsWithZero) {
  WriteFile("environ.par", kEnviron);
  // The speed answer is read as a number, so "quick" ends the run with the same message that a bad
  // number in environ.par gives.
  EXPECT_EQ(RunViewerWith("c \"quick\" Enter", {}), 0);
  EXPECT_EQ(Row(18), "Enter the speed factor for cycling through the plots (1 to 10): quick");
  EXPECT_EQ(Row(19), "*** Error detected ***");
  EXPECT_EQ(Row(21), "Invalid numeric value in text file.");
}

TEST_F(StartUpTest, LoadBufferNotAllocated_RunTimeReportsHeapOverflow) {
  WriteFile("environ.par", kEnviron);
  // A 40000-byte heap is too small for the load buffer. The run-time, not the viewer, ends the run
  // with code 203 and its own line on stdout, so row 1 of the screen stays empty.
  Viewer& viewer = Start("q", {}, 40000);
  ::testing::internal::CaptureStdout();
  int exit_code = RunViewer(viewer);
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(exit_code, 203);
  // rfind with position 0 can only match at the start, so this checks that the printed text begins
  // with that line.
  EXPECT_EQ(printed.rfind("Runtime error 203 at ", 0), 0u) << printed;
  EXPECT_EQ(Row(1), "") << "no exit report of our own";
}

TEST_F(StartUpTest, FileExists_FalseOnlyWhenNothingMatches) {
  WriteFile("a.pic", "");
  WriteFile("sub/x", "");
  Viewer& viewer = Start();
  // True for any match, a directory included, and also when the path does not exist. Only a search
  // of an existing directory that finds nothing gives false.
  EXPECT_TRUE(FileExists(viewer, "a.pic"));
  EXPECT_TRUE(FileExists(viewer, "*.*"));
  EXPECT_TRUE(FileExists(viewer, "sub"));            // directories count
  EXPECT_TRUE(FileExists(viewer, "nodir\\a.pic"));  // a missing path is not "no file"
  EXPECT_FALSE(FileExists(viewer, "b.pic"));
}

}  // namespace
}  // namespace zorivan::testing
