// The real zorivan executable, headless: paging through disk files, moving
// between slots, tagging and cycling, the movie and the directory listing.
// Loops are stopped by timed keys on the front end's virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "navigation_fixture.h"

namespace e2e::navigation {
namespace {

TEST_F(NavigationTest, PageDown_WrapsFromTheLastFileToTheFirst_HomeRestarts) {
  for (const char* name : {"a.pic", "b.pic", "c.pic"}) drive_.Write(name, kRawCga);
  // The first page key asks for a mask (Enter: *.pic).
  ExpectPageSteps({{"PgDn Enter", "C:\\A.PIC"},
                   {"PgDn", "C:\\B.PIC"},
                   {"PgDn", "C:\\C.PIC"},
                   {"PgDn", "C:\\A.PIC"},
                   {"PgDn", "C:\\B.PIC"},
                   {"Home", "C:\\A.PIC"},
                   {"PgDn", "C:\\B.PIC"},
                   {"PgUp", "C:\\A.PIC"},
                   {"PgUp", "C:\\C.PIC"},
                   {"Home", "C:\\A.PIC"},
                   {"Home", "C:\\A.PIC"}});
}

TEST_F(NavigationTest, PageUp_FromStartUpBeginsAtTheLastFileAndWraps) {
  for (const char* name : {"a.pic", "b.pic", "c.pic"}) drive_.Write(name, kRawCga);
  ExpectPageSteps({{"PgUp Enter", "C:\\C.PIC"},
                   {"PgUp", "C:\\B.PIC"},
                   {"PgUp", "C:\\A.PIC"},
                   {"PgUp", "C:\\C.PIC"}});
}

TEST_F(NavigationTest, PageDown_ShowsThePictureAndAsksForTheMaskOnlyOnce) {
  for (const char* name : {"a.pic", "b.pic"}) drive_.Write(name, kRawCga);
  std::vector<Dump> dumps = RunDumps("PgDn dump Enter dump PgDn dump q", 4);
  EXPECT_TRUE(CommandWindowShows(dumps[0], "Enter file specification (default = *.pic):"))
      << Joined(dumps[0]);
  EXPECT_EQ(ModeOf(dumps[1]), "cga") << "the first file is shown";
  EXPECT_EQ(ModeOf(dumps[2]), "cga") << "no prompt the second time";
}

TEST_F(NavigationTest, PageKeys_LoadIntoTheCurrentSlotThatNAndFKeysSet) {
  for (const char* name : {"a.pic", "b.pic", "c.pic"}) drive_.Write(name, kRawCga);
  // N three times: slot 4. F5 on an empty slot still makes slot 5 current.
  // Eight more N from slot 5 stop at slot 10 and stay there.
  std::vector<Dump> dumps = RunDumps(
      "N N N PgDn Enter Space dump "
      "F5 PgDn Space dump "
      "N N N N N N N N PgDn Space dump "
      "N PgDn Space dump q",
      5);
  EXPECT_EQ(dumps[0][SlotRow(1)], SlotLine(1, ""));
  EXPECT_EQ(dumps[0][SlotRow(3)], SlotLine(3, ""));
  EXPECT_EQ(dumps[0][SlotRow(4)], SlotLine(4, "C:\\A.PIC")) << Joined(dumps[0]);

  EXPECT_EQ(dumps[1][SlotRow(4)], SlotLine(4, "C:\\A.PIC"));
  EXPECT_EQ(dumps[1][SlotRow(5)], SlotLine(5, "C:\\B.PIC")) << Joined(dumps[1]);

  EXPECT_EQ(dumps[2][SlotRow(10)], SlotLine(10, "C:\\C.PIC")) << Joined(dumps[2]);
  EXPECT_EQ(dumps[2][SlotRow(9)], SlotLine(9, ""));

  // N in slot 10 leaves it at 10: no wrap to slot 1.
  EXPECT_EQ(dumps[3][SlotRow(10)], SlotLine(10, "C:\\A.PIC")) << Joined(dumps[3]);
  EXPECT_EQ(dumps[3][SlotRow(1)], SlotLine(1, ""));
}

TEST_F(NavigationTest, PageDown_AfterAWildcardLoadStepsThroughItsMatchesWithoutAPrompt) {
  for (const char* name : {"a.pic", "b.pic", "c.pic"}) drive_.Write(name, kRawCga);
  // Alt-F1 "*" fills slots 1 to 3; F3 makes slot 3 current; the cursor is
  // still 0, so Page Down loads the first match into slot 3.
  std::vector<Dump> dumps = RunDumps("Alt-F1 * Enter F3 PgDn dump Space dump q", 3);
  EXPECT_EQ(ModeOf(dumps[0]), "cga") << Joined(dumps[0]);
  EXPECT_EQ(dumps[1][SlotRow(1)], SlotLine(1, "C:\\A.PIC"));
  EXPECT_EQ(dumps[1][SlotRow(2)], SlotLine(2, "C:\\B.PIC"));
  EXPECT_EQ(dumps[1][SlotRow(3)], SlotLine(3, "C:\\A.PIC")) << Joined(dumps[1]);
}

TEST_F(NavigationTest, PageKeys_OnAnEmptyListSayNoFilesFoundAndLoadNothing) {
  drive_.Write("a.cmp", kCompressedVga);
  std::vector<Dump> dumps = RunDumps("PgDn Enter dump Home dump q", 3);
  EXPECT_EQ(ModeOf(dumps[0]), "text");
  EXPECT_TRUE(CommandWindowShows(dumps[0], "No files found")) << Joined(dumps[0]);
  EXPECT_EQ(dumps[0][SlotRow(1)], SlotLine(1, ""));
  // No build has found a file yet, so Home asks again.
  EXPECT_TRUE(CommandWindowShows(dumps[1], "Enter file specification (default = *.pic):"))
      << Joined(dumps[1]);
}

TEST_F(NavigationTest, MaskMatchingNothing_SaysNoFilesFoundOnce) {
  for (const char* keys : {"PgDn Enter", "M Enter \"1\" Enter"}) {
    SCOPED_TRACE(keys);
    std::vector<Dump> dumps = RunDumps(std::string(keys) + " dump q", 2);
    int shown = 0;
    for (int row = kFirstCommandRow; row <= kLastCommandRow; ++row) {
      shown += dumps[0][row] == "No files found" ? 1 : 0;
    }
    EXPECT_EQ(shown, 1) << Joined(dumps[0]);
  }
}

TEST_F(NavigationTest, PageKeys_OnAListRebuiltEmptyLoadNothingAndKeepTheCursor) {
  for (const char* name : {"a.pic", "b.pic", "c.pic"}) drive_.Write(name, kRawCga);
  // The second F matches nothing: the list is empty but no longer pending.
  std::vector<Dump> dumps = RunDumps(
      "PgDn Enter F \"*.xyz\" Enter PgDn dump PgUp dump Space dump "
      "F Enter PgDn Space dump q",
      5);
  for (int i : {0, 1}) {
    EXPECT_EQ(ModeOf(dumps[i]), "text");
    EXPECT_TRUE(CommandWindowShows(dumps[i], "No files found")) << Joined(dumps[i]);
    EXPECT_FALSE(CommandWindowShows(dumps[i], "Enter file specification (default = *.pic):"))
        << "the list is not pending any more\n" << Joined(dumps[i]);
  }
  EXPECT_EQ(dumps[2][SlotRow(1)], SlotLine(1, "C:\\A.PIC")) << "slot 1 keeps its picture";
  EXPECT_EQ(dumps[3][SlotRow(1)], SlotLine(1, "C:\\B.PIC")) << "the cursor stayed at entry 1";
}

TEST_F(NavigationTest, PageKeys_CursorBeyondARebuiltShorterList) {
  for (const char* name : {"a.pic", "b.pic", "c.pic", "d.pic"}) drive_.Write(name, kRawCga);
  for (const char* name : {"x.cmp", "y.cmp"}) drive_.Write(name, kCompressedVga);
  // Four Page Downs leave the cursor at 4; the list is then rebuilt with two
  // entries: Page Up goes to the last entry. Back on the four files the
  // cursor goes on from 2 to 4; rebuilt with two, Page Down goes to the first.
  ExpectPageSteps({{"PgDn Enter PgDn PgDn PgDn", "C:\\D.PIC"},
                   {"F \"*.cmp\" Enter PgUp", "C:\\Y.CMP"},
                   {"F Enter PgDn PgDn", "C:\\D.PIC"},
                   {"F \"*.cmp\" Enter PgDn", "C:\\X.CMP"}});
}

TEST_F(NavigationTest, PageDown_FileThatCannotBeOpenedReportsOnTheTextScreenAndMovesOn) {
  drive_.Write("a.pic", kRawCga);
  WriteDanglingLink("b.pic");
  drive_.Write("c.pic", kRawCga);
  std::vector<Dump> dumps = RunDumps("PgDn Enter PgDn dump Space dump PgDn Space dump q", 4);
  EXPECT_EQ(ModeOf(dumps[0]), "text");
  EXPECT_TRUE(CommandWindowShows(dumps[0], "Error number   2 opening C:\\B.PIC"))
      << Joined(dumps[0]);
  EXPECT_EQ(dumps[1][SlotRow(1)], SlotLine(1, "C:\\A.PIC")) << "the slot keeps its picture";
  EXPECT_EQ(dumps[2][SlotRow(1)], SlotLine(1, "C:\\C.PIC")) << "the next key goes on";
}

// ---- Arrow keys -------------------------------------------------------------

TEST_F(NavigationTest, Arrows_SkipEmptySlotsAndWrapBothWays) {
  // One kind of picture a slot, so the mode on screen tells the slot shown:
  // slot 2 cga, slot 5 ega, slot 10 vga.
  drive_.Write("a.pic", kRawCga);
  drive_.Write("b.pic", kRawEga);
  drive_.Write("c.pic", kRawVga);
  struct Step {
    const char* key;
    const char* mode;
  };
  const std::vector<Step> steps = {{"Down", "cga"}, {"Down", "ega"}, {"Down", "vga"},
                                   {"Down", "cga"}, {"Up", "vga"},   {"Up", "ega"},
                                   {"Up", "cga"},   {"Up", "vga"}};
  std::string script = "Alt-F2 a Enter Alt-F5 b Enter Alt-F10 c Enter F10 ";
  for (const Step& step : steps) script += std::string(step.key) + " dump ";
  std::vector<Dump> dumps = RunDumps(script + "q", steps.size() + 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(ModeOf(dumps[i]), steps[i].mode) << "step " << i + 1 << " " << steps[i].key;
  }
}

TEST_F(NavigationTest, Arrows_WithOnePictureShowItAgainAndKeepItsSlotCurrent) {
  drive_.Write("a.pic", kRawCga);
  // The load leaves the list holding A.PIC. After the arrows slot 4 is
  // current again, so Page Down loads into slot 4 and nowhere else.
  std::vector<Dump> dumps =
      RunDumps("Alt-F4 a Enter F4 Space Down dump Up dump PgDn Space dump q", 4);
  EXPECT_EQ(ModeOf(dumps[0]), "cga");
  EXPECT_EQ(ModeOf(dumps[1]), "cga");
  for (int slot = 1; slot <= 10; ++slot) {
    EXPECT_EQ(dumps[2][SlotRow(slot)], SlotLine(slot, slot == 4 ? "C:\\A.PIC" : ""))
        << Joined(dumps[2]);
  }
}

TEST_F(NavigationTest, Arrows_WithNoPictureSpinUntilAKeyThatIsNotACommand) {
  // The timed q only stops the search: the program goes on to the dump and
  // ends on the second q.
  std::vector<Dump> dumps = RunDumps("Down +50 q dump q", 2);
  EXPECT_EQ(ModeOf(dumps[0]), "text");
  EXPECT_EQ(dumps[0][kFirstCommandRow], "No picture loaded for that key") << Joined(dumps[0]);
}

// ---- Tagging and the slide show -------------------------------------------------

TEST_F(NavigationTest, Tag_RedrawsTheSlotLineInGreyAndUntagRestoresYellow) {
  drive_.Write("a.pic", kRawCga);
  RunResult run = Run({".", kNoMatch}, "Alt-F3 a Enter Space Ctrl-F3 colours dump Ctrl-F3 colours dump "
                             "Ctrl-F10 colours dump q");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::vector<std::string>> colours = ColourBlocks(run.out);
  std::vector<Dump> dumps = Dumps(run.out);
  ASSERT_EQ(colours.size(), 3u) << run.out;
  ASSERT_GE(dumps.size(), 3u) << run.out;
  const int row3 = SlotRow(3) + 1;
  // Tagged: the whole line light grey (7) on blue.
  EXPECT_EQ(CellColour(colours[0], 1, row3), "17");
  EXPECT_EQ(CellColour(colours[0], 8, row3), "17");
  EXPECT_EQ(dumps[0][SlotRow(3)], SlotLine(3, "C:\\A.PIC"));
  // Untagged again: "F 3" grey, the file name yellow (14).
  EXPECT_EQ(CellColour(colours[1], 1, row3), "17");
  EXPECT_EQ(CellColour(colours[1], 8, row3), "1e");
  EXPECT_EQ(dumps[1][SlotRow(3)], SlotLine(3, "C:\\A.PIC"));
  // Slot 10 is written "F10" on row 17, with nothing after it.
  EXPECT_EQ(dumps[2][SlotRow(10)], "F10");
  EXPECT_EQ(CellColour(colours[2], 1, SlotRow(10) + 1), "17");
  for (const Dump& dump : dumps) EXPECT_EQ(ModeOf(dump), "text");
}

TEST_F(NavigationTest, Tag_WhileAPictureIsShownKeepsGraphicsMode) {
  drive_.Write("a.pic", kRawCga);
  std::vector<Dump> dumps = RunDumps("Alt-F1 a Enter F1 Ctrl-F1 dump q", 2);
  EXPECT_EQ(ModeOf(dumps[0]), "cga");
}

TEST_F(NavigationTest, Cycle_ShowsTheTaggedSlotsInTurnAtTheSpeedsDelay) {
  drive_.Write("a.pic", kRawCga);
  drive_.Write("c.pic", kRawVga);
  // Slot 3 cga and slot 7 vga, both tagged. Speed 2 is 500 ms a picture, and
  // every cycle starts again at slot 1: 3, 7, 3, 7 ...
  struct Stop {
    int after_ms;
    const char* mode;
  };
  const std::vector<Stop> stops = {{250, "cga"}, {750, "vga"}, {1250, "cga"}, {1750, "vga"}};
  std::string script = "Alt-F3 a Enter Alt-F7 c Enter Space Ctrl-F3 Ctrl-F7 ";
  for (const Stop& stop : stops) {
    // The dump acts at the stop key's time; the q that stops the cycle is
    // not taken as Quit.
    script += "C \"2\" Enter dump +" + std::to_string(stop.after_ms) + " q dump ";
  }
  std::vector<Dump> dumps = RunDumps(script + "q", 2 * stops.size() + 1);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    EXPECT_EQ(ModeOf(dumps[2 * i]), stops[i].mode) << "at " << stops[i].after_ms << " ms";
    EXPECT_EQ(ModeOf(dumps[2 * i + 1]), stops[i].mode)
        << "the cycle ends on the slot it was showing, " << stops[i].after_ms << " ms";
  }
}

TEST_F(NavigationTest, Cycle_EndingOnATaggedEmptySlotReturnsToTextWithItsMessage) {
  drive_.Write("a.pic", kRawCga);
  // Slots 3 (cga) and 5 (empty) tagged; at speed 2 slot 5 has its turn from
  // about 500 ms to 1000 ms.
  std::vector<Dump> dumps = RunDumps(
      "Alt-F3 a Enter Space Ctrl-F3 Ctrl-F5 C \"2\" Enter dump +750 q dump "
      "C \"2\" Enter +1250 q dump q",
      4);
  EXPECT_EQ(ModeOf(dumps[0]), "cga") << "a failed display leaves the picture";
  EXPECT_EQ(ModeOf(dumps[1]), "text");
  EXPECT_TRUE(CommandWindowShows(dumps[1], "No picture loaded for that key")) << Joined(dumps[1]);
  EXPECT_EQ(ModeOf(dumps[2]), "cga") << "a later stop during slot 3's turn";
}

// ---- The movie --------------------------------------------------------------------

TEST_F(MovieTest, MovieAndResume_PlayTheListInOrderFromTheNextFile) {
  // Speed 1: a picture a second. Stopped at 1.5 s the movie has shown A and
  // B; each R goes on with the file after the last one shown, wrapping.
  std::vector<std::string> names =
      SlotOneAfterMovies("M Enter \"1\" Enter", {1500, 500, 500, 1500, 2500});
  EXPECT_EQ(names, (std::vector<std::string>{
                       SlotLine(1, "C:\\B.CMP"), SlotLine(1, "C:\\C.CMP"),
                       SlotLine(1, "C:\\A.CMP"), SlotLine(1, "C:\\C.CMP"),
                       SlotLine(1, "C:\\C.CMP")}));
}

TEST_F(MovieTest, Movie_AsksForTheMaskThenTheSpeedAndShowsInGraphics) {
  std::vector<Dump> dumps = RunDumps("M dump Enter dump \"1\" Enter dump +500 q dump q", 5);
  EXPECT_TRUE(CommandWindowShows(dumps[0], "Enter file specification (default = *.cmp):"))
      << Joined(dumps[0]);
  const std::string speed_prompt =
      "Enter the speed factor for cycling through the disk plots (1 to 10):";
  bool prompted = false;
  for (int row = kFirstCommandRow; row <= kLastCommandRow; ++row) {
    prompted = prompted || dumps[1][row].rfind(speed_prompt, 0) == 0;
  }
  EXPECT_TRUE(prompted) << Joined(dumps[1]);
  EXPECT_EQ(ModeOf(dumps[2]), "vga") << "during the movie";
  EXPECT_EQ(ModeOf(dumps[3]), "vga") << "stopped after a good picture";
}

TEST_F(MovieTest, Movie_KeyThatStopsItIsNotCarriedOut) {
  // Each of these would change what follows if it were taken as a command:
  // q ends the program, Esc draws the list, Home loads A, F2 shows an empty
  // slot's message, PgDn loads C.
  for (const char* key : {"q", "Esc", "Home", "F2", "PgDn"}) {
    SCOPED_TRACE(key);
    std::vector<Dump> dumps = RunDumps(
        std::string("M Enter \"1\" Enter +1500 ") + key + " dump Space dump q", 3);
    EXPECT_EQ(ModeOf(dumps[0]), "vga") << Joined(dumps[0]);
    EXPECT_FALSE(CommandWindowShows(dumps[0], "No picture loaded for that key"));
    EXPECT_EQ(dumps[1][SlotRow(1)], SlotLine(1, "C:\\B.CMP"));
  }
}

TEST_F(MovieTest, Resume_TakesTheSpeedLastEnteredAtTheCyclePrompt) {
  // C at speed 1 (nothing tagged: it spins until the timed key), then R: the
  // movie runs at 1000 ms a picture, as after M with speed 1.
  std::vector<std::string> after_cycle =
      SlotOneAfterMovies("C \"1\" Enter +100 q R Enter", {1500, 500});
  std::vector<std::string> after_movie = SlotOneAfterMovies("M Enter \"1\" Enter", {1500, 500});
  EXPECT_EQ(after_cycle, after_movie);
  EXPECT_EQ(after_cycle[0], SlotLine(1, "C:\\B.CMP"));
}

TEST_F(MovieTest, Resume_BeforeAnySpeedRunsAsSpeed999) {
  // No speed entered yet: R takes 999 (1 ms a picture), which is neither the
  // start-up -1 (no delay) nor any slow speed.
  const std::vector<int> stops = {3, 4, 5, 7, 11};
  std::vector<std::string> resumed = SlotOneAfterMovies("R Enter", stops);
  EXPECT_EQ(resumed, SlotOneAfterMovies("M Enter \"999\" Enter", stops));
  EXPECT_NE(resumed, SlotOneAfterMovies("M Enter \"0\" Enter", stops));
}

TEST_F(MovieTest, Movie_FailedFileInTheMiddleIsPassedAndTheMovieGoesOn) {
  struct Case {
    const char* label;
    bool dangling;              // a link to nothing, else a file of no picture kind
    const char* mode_at_stop;   // after the step of the bad file
    const char* shown;          // a line the text screen then shows
  };
  for (Case c : {Case{"unopenable", true, "text", "Error number   2 opening C:\\B.CMP"},
                 Case{"not a picture", false, "vga", "Unknown picture type"}}) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(drive_.root() / "b.cmp");
    if (c.dangling) {
      WriteDanglingLink("b.cmp");
    } else {
      drive_.Write("b.cmp", kNotAPicture);
    }
    // Speed 1: A at 0 s, B at 1 s, stopped at 1.5 s; then R goes on with C.
    std::vector<Dump> dumps = RunDumps(
        "M Enter \"1\" Enter +1500 q dump Space dump R +500 q dump Space dump q", 5);
    EXPECT_EQ(ModeOf(dumps[0]), c.mode_at_stop);
    EXPECT_TRUE(CommandWindowShows(dumps[0], c.shown)) << Joined(dumps[0]);
    EXPECT_EQ(dumps[1][SlotRow(1)], SlotLine(1, "C:\\A.CMP")) << "the slot keeps A";
    EXPECT_EQ(ModeOf(dumps[2]), "vga") << "graphics again for C";
    EXPECT_EQ(dumps[3][SlotRow(1)], SlotLine(1, "C:\\C.CMP"));
  }
}

TEST_F(NavigationTest, Movie_OnAnEmptyListSaysNoFilesFoundAndLoadsNothing) {
  drive_.Write("a.pic", kRawCga);
  std::vector<Dump> dumps = RunDumps("M Enter \"1\" Enter dump q", 2);
  EXPECT_EQ(ModeOf(dumps[0]), "text");
  EXPECT_TRUE(CommandWindowShows(dumps[0], "No files found")) << Joined(dumps[0]);
  EXPECT_EQ(dumps[0][SlotRow(1)], SlotLine(1, ""));
}

// ---- The directory listing ------------------------------------------------------------

TEST_F(NavigationTest, Dir_ListsFiveColumnsARowWithoutDirectories) {
  for (char name = 'a'; name <= 'k'; ++name) drive_.Write(std::string(1, name) + ".pic", kRawCga);
  std::filesystem::create_directory(drive_.root() / "l.pic");  // attribute 0: not listed
  drive_.Write("x.cmp", kCompressedVga);
  std::vector<Dump> dumps = RunDumps("D * Enter dump D \".cmp\" Enter dump q", 3);

  const Dump& eleven = dumps[0];
  const int first = RowOf(eleven, ListingRow({"A.PIC", "B.PIC", "C.PIC", "D.PIC", "E.PIC"}));
  ASSERT_GT(first, 0) << Joined(eleven);
  EXPECT_EQ(eleven[first - 1], "") << "a line end comes first";
  EXPECT_EQ(eleven[first + 1], ListingRow({"F.PIC", "G.PIC", "H.PIC", "I.PIC", "J.PIC"}));
  EXPECT_EQ(eleven[first + 2], "K.PIC") << Joined(eleven);
  EXPECT_EQ(eleven[first + 2].find("[D]"), std::string::npos);

  // ".cmp" stands for *.cmp in PathName.
  const Dump& compressed = dumps[1];
  const int row = RowOf(compressed, "X.CMP");
  ASSERT_GT(row, 0) << Joined(compressed);
  EXPECT_EQ(compressed[row - 1], "");
}

TEST_F(NavigationTest, Dir_MaskThatMatchesNothingSaysNoFilesFound) {
  drive_.Write("a.pic", kRawCga);
  for (const char* mask : {"*.xyz", "nodir\\*.pic", "Q:*.*"}) {
    SCOPED_TRACE(mask);
    std::vector<Dump> dumps = RunDumps(std::string("D \"") + mask + "\" Enter dump q", 2);
    const int row = RowOf(dumps[0], "No files found");
    ASSERT_GT(row, 0) << Joined(dumps[0]);
    EXPECT_EQ(dumps[0][row - 1], "") << "one line end before the message";
    EXPECT_EQ(dumps[0][row - 2], mask) << "the typed mask, the row above";
  }
}

TEST_F(NavigationTest, Dir_RelativeMaskWithDotsListsTheOtherDirectory) {
  drive_.Write("plots/p1.pic", kRawCga);
  drive_.Write("plots/p2.pic", kRawCga);
  drive_.Write("work/w.cmp", kCompressedVga);
  std::vector<Dump> dumps = RunDumps("D \"..\\plots\\*.pic\" Enter dump q", 2, "work");
  EXPECT_GT(RowOf(dumps[0], ListingRow({"P1.PIC", "P2.PIC"})), 0) << Joined(dumps[0]);
}

TEST_F(NavigationTest, Home_RelativeMaskWithDotsPagesTheOtherDirectory) {
  drive_.Write("plots/p1.pic", kRawCga);
  drive_.Write("plots/p2.pic", kRawCga);
  std::filesystem::create_directory(drive_.root() / "work");
  std::vector<Dump> dumps =
      RunDumps("Home \"..\\plots\\*.pic\" Enter dump PgDn Space dump q", 3, "work");
  EXPECT_EQ(ModeOf(dumps[0]), "cga") << Joined(dumps[0]);
  const std::string slot_one = dumps[1][SlotRow(1)];
  EXPECT_EQ(slot_one.substr(slot_one.size() - 6), "P2.PIC") << slot_one;
}

TEST_F(NavigationTest, TypedForwardSlashes_NameTheFileInThatDirectory) {
  drive_.Write("plots/a.pic", kRawCga);
  drive_.Write("plots/m.cmp", kCompressedVga);
  drive_.Write("work/a.pic", kRawVga);  // same name where the viewer starts
  std::vector<Dump> dumps = RunDumps(
      "Home \"../plots/*.cmp\" Enter dump "
      "Alt-F2 \"../plots/a.pic\" Enter dump Space dump q",
      4, "work");
  // A compressed file reached through "/" is decoded, not read as raw bytes.
  EXPECT_EQ(ModeOf(dumps[0]), "vga") << Joined(dumps[0]);
  EXPECT_EQ(ModeOf(dumps[1]), "cga") << Joined(dumps[1]);
  const std::string slot_one = dumps[2][SlotRow(1)];
  EXPECT_EQ(slot_one.substr(slot_one.size() - 14), "../plots/M.CMP") << slot_one;
  const std::string slot_two = dumps[2][SlotRow(2)];
  EXPECT_EQ(slot_two.substr(slot_two.size() - 14), "../plots/A.PIC") << slot_two;
}

// Room for the load buffer and one vga picture buffer (with the 10,000 bytes
// kept free above a buffer) and the graphics driver, not for a second buffer.
const std::string kHeapForOneVgaPicture =
    "PC_HEAP=" + std::to_string(50001 + 38560 + 10000 + 20000);
// A compressed cga picture: TypeWord 16384 (4000h), then one record.
const std::string kCompressedCga("\x00\x40\x00\x02\xFF\xFF", 6);

TEST_F(NavigationTest, PageKeyFailingAfterAPicture_MessageUnderATrueList) {
  drive_.Write("pg/p1.cmp", kCompressedVga);
  drive_.Write("pg/p2.cmp", kCompressedVga);
  // P1 goes into slot 1 while the picture is up; N then PgDn asks for a
  // second buffer, which does not fit, and the text screen comes back.
  RunResult run =
      drive_.Run(ZORIVAN_EXE, {".", kNoMatch}, R"(F "pg\*.cmp" Enter PgDn N PgDn dump q)", "",
                 {kHeapForOneVgaPicture});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Dump> dumps = Dumps(run.out);
  ASSERT_GE(dumps.size(), 1u) << run.out;
  EXPECT_EQ(ModeOf(dumps[0]), "text");
  EXPECT_EQ(dumps[0][SlotRow(1)], SlotLine(1, "C:\\pg\\P1.CMP")) << Joined(dumps[0]);
  EXPECT_EQ(dumps[0][SlotRow(2)], SlotLine(2, ""));
  EXPECT_TRUE(CommandWindowShows(dumps[0], "Insufficient memory for loading another plot"))
      << Joined(dumps[0]);
}

TEST_F(NavigationTest, MovieStepFailingAfterAPicture_MessageUnderATrueList) {
  drive_.Write("p1.cmp", kCompressedVga);
  drive_.Write("p2.cmp", kCompressedCga);  // a second kind: a buffer that does not fit
  // Speed 1: a frame a second; the key at 1.5 s stops the movie after P2.
  RunResult run = drive_.Run(ZORIVAN_EXE, {".", kNoMatch}, R"(M Enter "1" Enter +1500 x dump q)",
                             "", {kHeapForOneVgaPicture});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Dump> dumps = Dumps(run.out);
  ASSERT_GE(dumps.size(), 1u) << run.out;
  EXPECT_EQ(ModeOf(dumps[0]), "text");
  EXPECT_EQ(dumps[0][SlotRow(1)], SlotLine(1, "C:\\P1.CMP")) << Joined(dumps[0]);
  EXPECT_TRUE(CommandWindowShows(dumps[0], "Insufficient memory for loading another plot"))
      << Joined(dumps[0]);
}

TEST_F(NavigationTest, QuitFromAPictureLoadedByAPageKey_LeavesATrueList) {
  drive_.Write("a.pic", kRawCga);
  std::vector<Dump> dumps = RunDumps("PgDn Enter q", 1);
  EXPECT_EQ(dumps.back()[SlotRow(1)], SlotLine(1, "C:\\A.PIC")) << Joined(dumps.back());
  EXPECT_EQ(dumps.back()[kFirstCommandRow], "");
}

}  // namespace
}  // namespace e2e::navigation
