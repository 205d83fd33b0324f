// The session's behaviour over a fake terminal on a virtual clock: drawing
// (read back through a terminal emulator), keys and timing, size, pictures.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <utility>

#include "fake_port.h"
#include "platform/frontend/terminal/terminal_front_end.h"
#include "platform/heap/heap.h"
#include "virtual_terminal.h"

namespace pc::terminal {
namespace {

using testing::FakePort;
using testing::VirtualTerminal;

// Every session built here talks to a FakePort made from the shared port_ state. Tests queue timed
// input and resizes into port_ before a call, then read port_.written and port_.now_ms back after
// it.
class SessionTest : public ::testing::Test {
 protected:
  // Sixel queries are sent only when both the option and the fixture's ask_ are set, so most tests
  // start without a device-attributes exchange. Each call replaces session_, which lets a looping
  // test start over with a fresh session.
  TerminalSession& Make(TerminalOptions options = {}) {
    options.ask_for_sixels = options.ask_for_sixels && ask_;
    options.term = "xterm";
    session_ = std::make_unique<TerminalSession>(std::make_unique<FakePort>(port_), options);
    return *session_;
  }
  // The session gets the fixture's own screen, keyboard, clock and adapter on every call, so the
  // test can change them between calls and read the results back from them.
  PcParts Parts() { return PcParts{screen_, keyboard_, clock_, adapter_}; }
  // Feeds what the session wrote into the emulator.
  VirtualTerminal& Screen() {
    // Only output written since the last call is fed, because written is cleared after it. Calling
    // Screen() just to drain the start-up output, as some tests do, keeps later checks down to the
    // new bytes.
    vt_.Feed(port_.written);
    port_.written.clear();
    return vt_;
  }
  // Bytes go to successive columns of one row, with no wrapping. The version is bumped once per
  // call, after all the cells are written.
  void Write(int column, int row, std::string_view text, std::uint8_t attribute) {
    for (char c : text) screen_.At(column++, row) = Cell{static_cast<std::uint8_t>(c), attribute};
    ++screen_.version;
  }
  // Graphics is opened on the fixture heap; tests that need text mode again call GraphClose with
  // that same heap.
  void EnterVga() {
    adapter_.GraphInit(GraphDriver::kVga, "", heap_);
  }

  // Tests set this before Make to let the session send its start-up queries.
  bool ask_ = false;
  FakePort::Shared port_;
  // The emulator has 30 rows of 100 columns, larger than the 80 x 25 PC screen, so tests can check
  // the border right of column 79 and below row 24.
  VirtualTerminal vt_{30, 100};
  TextScreen screen_;
  Keyboard keyboard_;
  Clock clock_;
  Heap heap_{1 << 20};
  Adapter adapter_;
  std::unique_ptr<TerminalSession> session_;
};

// Attribute 0x1A has background 1 (blue) and foreground A (light green); 0x17 has a light grey
// foreground on blue; 0x70 is black on light grey. Cell 79,23 keeps the blue of Clear(0x1F).
TEST_F(SessionTest, TextScreen_DrawnWithPcColoursAndCursor) {
  TerminalOptions options;
  options.colours = ColourMode::kTrueColour;
  TerminalSession& session = Make(options);
  screen_.Clear(0x1F);
  Write(0, 0, "\xC9\xCD\xBB", 0x1A);  // box corner, double line, corner
  Write(10, 4, "Path-name: ", 0x17);
  Write(0, 24, " ?=help", 0x70);
  screen_.cursor_column = 5;
  screen_.cursor_row = 17;
  session.Start(Parts());
  VirtualTerminal& vt = Screen();
  EXPECT_EQ(vt.Text(0, 0, 3), "╔═╗");
  EXPECT_EQ(vt.Row(4), "          Path-name:");
  EXPECT_EQ(vt.Row(24), " ?=help");
  EXPECT_EQ(vt.Foreground(0, 0), (VirtualTerminal::Rgb{0x55, 0xFF, 0x55}));  // light green
  EXPECT_EQ(vt.Background(0, 0), (VirtualTerminal::Rgb{0x00, 0x00, 0xAA}));  // blue
  EXPECT_EQ(vt.Foreground(10, 4), (VirtualTerminal::Rgb{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(vt.Foreground(1, 24), (VirtualTerminal::Rgb{0, 0, 0}));
  EXPECT_EQ(vt.Background(79, 23), (VirtualTerminal::Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(vt.Background(80, 0),
            (VirtualTerminal::Rgb{0, 0, 0}));  // right of the PC screen: the black border
  EXPECT_EQ(vt.CursorColumn(), 5);
  EXPECT_EQ(vt.CursorRow(), 17);
  EXPECT_TRUE(vt.CursorVisible());
}

// Start draws everything, and Screen() drains it. Only the single write of "Z" is then pending for
// Present and Poll.
TEST_F(SessionTest, OneCellChanged_OnlyThatCellIsSent) {
  TerminalSession& session = Make();
  screen_.Clear(0x1F);
  session.Start(Parts());
  Screen();
  Write(40, 12, "Z", 0x1E);
  session.Present();
  session.Poll(Parts());
  const std::string sent = port_.written;
  VirtualTerminal& vt = Screen();
  // Text takes a row and a half-open column range: columns 39 to 41 show the changed cell 40
  // between its unchanged neighbours.
  EXPECT_EQ(vt.Text(12, 39, 42), " Z ");
  EXPECT_LT(sent.size(), 60u) << "a change of one cell should not redraw the screen";
  // Nothing changed: nothing drawn but the cursor.
  session.Present();
  // A second present with no new write must not send the cell again.
  session.Poll(Parts());
  EXPECT_EQ(port_.written.find('Z'), std::string::npos);
}

// The PC orders colours blue, green, cyan, red while ANSI orders red, green, yellow, blue. So 0x1E
// gives background 1 (blue) as 44 and foreground E (yellow) as 93, while 0x4C gives red 4 as 41
// and light red C as 91. For 0xF9 the background is 47 from its low three bits, and light blue 9
// is 94.
TEST_F(SessionTest, AnsiColours_MapPcColourNumbersToAnsiOnes) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  for (Case c : {Case{0x1E, "\x1b[0;93;44m"}, Case{0x07, "\x1b[0;37;40m"}, Case{0x70, "\x1b[0;30;47m"},
                 Case{0x4C, "\x1b[0;91;41m"}, Case{0x26, "\x1b[0;33;42m"}, Case{0xF9, "\x1b[0;94;47m"}}) {
    EXPECT_EQ(AttributeSgr(c.attribute, ColourMode::kAnsi16), c.sgr) << int(c.attribute);
  }
  // In true colour the same attribute gives exact RGB: yellow FF FF 55 on blue 00 00 AA.
  EXPECT_EQ(AttributeSgr(0x1E, ColourMode::kTrueColour), "\x1b[0;38;2;255;255;85;48;2;0;0;170m");
}

TEST_F(SessionTest, Bell_RingsTheTerminal) {
  TerminalSession& session = Make();
  session.Start(Parts());
  session.Bell();
  EXPECT_EQ(Screen().Bells(), 1);
}

// An Esc with nothing after it is held for kEscWaitMs, in case a sequence follows, before it
// becomes key 27. The elapsed time is measured on the port's virtual clock, with 200 ms as the
// upper bound.
TEST_F(SessionTest, LoneEsc_DeliveredAfterTheShortWait) {
  TerminalSession& session = Make();
  session.Start(Parts());
  port_.input.push_back({port_.now_ms + 5, "\x1b"});
  const std::uint64_t pressed = port_.now_ms + 5;
  session.WaitForKey(Parts());
  ASSERT_EQ(keyboard_.Size(), 1u);
  EXPECT_EQ(keyboard_.Take(), 27);
  EXPECT_GE(port_.now_ms - pressed, static_cast<std::uint64_t>(kEscWaitMs));
  EXPECT_LT(port_.now_ms - pressed, 200u);
}

// Esc followed 5 ms later by q is one Alt-Q, delivered as 0 then scan code 16. At 300 ms they are
// two keys, 27 and 'q'. Each case resets the port and the keyboard; the 1000 ms delay covers both
// arrivals.
TEST_F(SessionTest, EscThenLetter_TimingDecidesAltOrTwoKeys) {
  struct Case {
    std::uint64_t letter_after_ms;
    std::vector<std::uint8_t> expected;
  };
  for (Case c : {Case{5, {0, 16}}, Case{300, {27, 'q'}}}) {
    port_ = FakePort::Shared{};
    keyboard_.Clear();
    TerminalSession& session = Make();
    session.Start(Parts());
    port_.input.push_back({port_.now_ms + 10, "\x1b"});
    port_.input.push_back({port_.now_ms + 10 + c.letter_after_ms, "q"});
    session.Delay(Parts(), 1000);
    std::vector<std::uint8_t> got;
    while (keyboard_.Available()) got.push_back(keyboard_.Take());
    EXPECT_EQ(got, c.expected) << "letter after " << c.letter_after_ms << " ms";
  }
}

// The delay advances the program's clock by exactly its length. F10's "\x1b[21~", arriving at 300
// ms, is queued as the extended pair 0, 68.
TEST_F(SessionTest, Delay_RunsOnTheClockAndTakesKeysMeanwhile) {
  TerminalSession& session = Make();
  session.Start(Parts());
  const std::uint64_t before = clock_.now_ms;
  port_.input.push_back({port_.now_ms + 300, "\x1b[21~"});  // F10
  session.Delay(Parts(), 1000);
  EXPECT_EQ(clock_.now_ms - before, 1000u);
  ASSERT_EQ(keyboard_.Size(), 2u);
  EXPECT_EQ(keyboard_.Take(), 0);
  EXPECT_EQ(keyboard_.Take(), 68);
}

// Poll does not wait: the port clock must not move when no input is queued.
TEST_F(SessionTest, PollWithNothingTyped_ReturnsAtOnce) {
  TerminalSession& session = Make();
  session.Start(Parts());
  const std::uint64_t before = port_.now_ms;
  session.Poll(Parts());
  EXPECT_EQ(port_.now_ms, before);
  EXPECT_FALSE(keyboard_.Available());
}

// Byte 0x03 becomes a pending Ctrl-Break, not a key, and it still ends the wait.
TEST_F(SessionTest, CtrlC_IsCtrlBreakAndEndsTheWait) {
  TerminalSession& session = Make();
  session.Start(Parts());
  port_.input.push_back({port_.now_ms + 1, "\x03"});
  session.WaitForKey(Parts());
  EXPECT_FALSE(keyboard_.Available());
  EXPECT_TRUE(keyboard_.CtrlBreakPending());
}

// With no input queued, the wait ends through the port's hang-up, which the session reports as
// Ctrl-Break.
TEST_F(SessionTest, TerminalHungUp_WaitEndsWithCtrlBreak) {
  TerminalSession& session = Make();
  session.Start(Parts());
  session.WaitForKey(Parts());  // no input will ever come
  EXPECT_TRUE(port_.hung_up);
  EXPECT_TRUE(keyboard_.CtrlBreakPending());
}

// TerminalSize takes columns, rows, then pixel width and height. Below 80 x 25, the message naming
// 80 x 25 shows in place of the screen. The emulator is resized along with the port so that the
// redraw after the resize event is read at the new size.
TEST_F(SessionTest, SmallTerminal_ShowsMessageThenScreenOnceLargeEnough) {
  port_.size = TerminalSize{70, 20, 0, 0};
  vt_.Resize(20, 70);
  TerminalSession& session = Make();
  screen_.Clear(0x1F);
  Write(0, 0, "HOME", 0x1F);
  Write(0, 24, "BAR", 0x70);
  session.Start(Parts());
  VirtualTerminal& small = Screen();
  EXPECT_NE(small.Row(0).find("80 x 25"), std::string::npos) << small.Row(0);
  EXPECT_EQ(small.Row(0).find("HOME"), std::string::npos);

  port_.resizes.push_back({port_.now_ms + 50, TerminalSize{80, 25, 0, 0}});
  port_.input.push_back({port_.now_ms + 100, "x"});
  session.WaitForKey(Parts());
  vt_.Resize(25, 80);
  VirtualTerminal& large = Screen();
  EXPECT_EQ(large.Row(0), "HOME");
  EXPECT_EQ(large.Row(24), "BAR");
}

// Each message row stays within 59 of the 60 columns. Joining the rows with spaces must give back
// the whole message. The loop stops at the first empty row.
TEST_F(SessionTest, SmallTerminal_MessageBrokenBetweenWords) {
  port_.size = TerminalSize{60, 20, 0, 0};
  vt_.Resize(20, 60);
  TerminalSession& session = Make();
  session.Start(Parts());
  VirtualTerminal& vt = Screen();
  std::string shown;
  for (int row = 0; row < 20 && !vt.Row(row).empty(); ++row) {
    EXPECT_LE(vt.Row(row).size(), 59u) << "row " << row << " reaches the margin: " << vt.Row(row);
    shown += (shown.empty() ? "" : " ") + vt.Row(row);
  }
  EXPECT_EQ(shown, TooSmallMessage(60, 20)) << "every word whole, in order";
}

// "needs 80 x" fills width 10 exactly, and "25 characters" would not fit. Double spaces collapse:
// "a  b" becomes "a b". "abcdefgh" is wider than 3, so it alone is cut into abc, def, gh, and "ij"
// then takes its own line because "gh ij" is 5 wide.
TEST(WrapWordsTest, BreaksBetweenWordsAndCutsOnlyWordsWiderThanALine) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{"needs 80 x 25 characters", 10, {"needs 80 x", "25", "characters"}},
                        Case{"a  b", 3, {"a b"}},
                        Case{"abcdefgh ij", 3, {"abc", "def", "gh", "ij"}}, Case{"", 5, {}}}) {
    EXPECT_EQ(WrapWords(c.text, c.width), c.lines) << c.text;
  }
}

// While the terminal is too small, Esc and q are held back rather than delivered or dropped. After
// the resize at 100 ms the wait ends and they arrive in typing order. Shrinking again holds back
// the x, but the 0x03 after it still sets Ctrl-Break.
TEST_F(SessionTest, SmallTerminal_KeysWaitUntilTheScreenShowsAndCtrlBreakPasses) {
  port_.size = TerminalSize{60, 20, 0, 0};
  TerminalSession& session = Make();
  session.Start(Parts());
  port_.input.push_back({port_.now_ms + 10, "\x1b"});  // Esc: from a picture, to the home screen
  port_.input.push_back({port_.now_ms + 200, "q"});
  session.Poll(Parts());
  session.Delay(Parts(), 500);
  EXPECT_FALSE(keyboard_.Available()) << "no key reaches the program while its screen is not shown";

  port_.resizes.push_back({port_.now_ms + 100, TerminalSize{80, 25, 0, 0}});
  const std::uint64_t before = port_.now_ms;
  session.WaitForKey(Parts());
  EXPECT_GE(port_.now_ms, before + 100) << "the wait went on until the terminal was large enough";
  std::vector<std::uint8_t> keys;
  while (keyboard_.Available()) keys.push_back(keyboard_.Take());
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{27, 'q'})) << "typed-ahead, in order";

  port_.resizes.push_back({port_.now_ms + 10, TerminalSize{60, 20, 0, 0}});
  port_.input.push_back({port_.now_ms + 20, "x\x03"});
  session.WaitForKey(Parts());
  EXPECT_TRUE(keyboard_.CtrlBreakPending());
  EXPECT_FALSE(keyboard_.Available());
}

// The terminal's default background is white, so a border left unpainted would show white. Both
// colour modes are checked, each with its own port and emulator. The cells at 80,0 and 99,24 lie
// right of the PC screen; 0,25 and 99,29 lie below it.
TEST_F(SessionTest, BorderAndLetterbox_PaintedBlackOverTheTerminalsOwnBackground) {
  const VirtualTerminal::Rgb white{0xFF, 0xFF, 0xFF};
  const VirtualTerminal::Rgb black{0, 0, 0};
  for (ColourMode colours : {ColourMode::kTrueColour, ColourMode::kAnsi16}) {
    port_ = FakePort::Shared{};
    VirtualTerminal vt(30, 100);
    vt.SetDefaultColours({0, 0, 0}, white);  // a default xterm: black on white
    TerminalOptions options;
    options.colours = colours;
    TerminalSession& session = Make(options);
    screen_.Clear(0x1F);
    adapter_.GraphRestoreCrtMode();
    session.Start(Parts());
    vt.Feed(std::exchange(port_.written, std::string()));
    EXPECT_NE(vt.Background(0, 0), white);
    EXPECT_NE(vt.Background(0, 0), black);
    for (auto [column, row] :
         {std::pair{80, 0}, std::pair{99, 24}, std::pair{0, 25}, std::pair{99, 29}}) {
      EXPECT_EQ(vt.Background(column, row), black) << "home screen, cell " << column << "," << row;
    }

    EnterVga();                                // a picture of clear pixels only: palette 0, black
    // Palette register 0 is set to 1 so that the picture's clear pixels show blue and can be told
    // apart from the black border.
    adapter_.BiosSetPaletteRegister(0, 0x01);  // blue, to tell it from the border
    session.Present();
    session.Poll(Parts());
    vt.Feed(std::exchange(port_.written, std::string()));
    // The same fit the session uses: a positive column means the 4:3 picture is centred with black
    // columns on its left and right.
    const PicturePlacement placement = FitPicture(4, 3, PictureArea{100, 29, 10, 20});
    ASSERT_GT(placement.column, 0);
    EXPECT_NE(vt.Background(placement.column + 1, 1), white);
    EXPECT_NE(vt.Background(placement.column + 1, 1), black);
    for (auto [column, row] : {std::pair{0, 0}, std::pair{placement.column - 1, 10},
                               std::pair{99, 5}, std::pair{0, 29}, std::pair{50, 29}}) {
      EXPECT_EQ(vt.Background(column, row), black)
          << "around the picture, cell " << column << "," << row;
    }
    // Graphics is closed so that the next loop starts the session in text mode.
    adapter_.GraphClose(heap_);
  }
}

// The reply is queued before Make, 20 ms after start. Its attribute list includes 4, so Start
// picks sixels; the written "\x1b[c" shows the question was sent.
TEST_F(SessionTest, DeviceAttributesWithSixels_ChoosesSixels) {
  ask_ = true;
  port_.input.push_back({port_.now_ms + 20, "\x1b[?62;4;9c"});
  TerminalSession& session = Make();
  session.Start(Parts());
  EXPECT_EQ(session.protocol(), PictureProtocol::kSixels);
  EXPECT_NE(port_.written.find("\x1b[c"), std::string::npos);
}

// With no reply, Start gives up within one second of port time and keeps block symbols.
TEST_F(SessionTest, NoDeviceAttributesReply_KeepsSymbolsAndWaitsBriefly) {
  ask_ = true;
  TerminalSession& session = Make();
  const std::uint64_t before = port_.now_ms;
  session.Start(Parts());
  EXPECT_EQ(session.protocol(), PictureProtocol::kSymbols);
  EXPECT_LE(port_.now_ms - before, 1000u);
}

// Width and height of the sixel image in `out`, from its raster attributes.
std::pair<int, int> SixelSize(const std::string& out) {
  // The pattern matches the sixel start (ESC P, parameters, q) followed by raster attributes
  // "1;1;width;height. {0, 0} means no sixel image was written.
  std::smatch raster;
  if (!std::regex_search(out, raster, std::regex("\x1bP[^q]*q\"1;1;(\\d+);(\\d+)"))) return {0, 0};
  return {std::stoi(raster[1]), std::stoi(raster[2])};
}

// The port reports 127 x 44 cells over 1270 x 880 pixels, which is cells of 10 x 20. Heights come
// out as whole six-pixel bands: 300 is 50 bands, 858 is 143, and 756 is 126.
TEST_F(SessionTest, SixelPicture_StaysWithinTheTerminalsGraphicsLimit) {
  struct Case {
    const char* answers;  // what the terminal answers the start-up queries
    // The image: as large as fits the limit, in whole cells, its height
    // a whole number of six-pixel sixel bands.
    std::pair<int, int> expected;
  };
  // 127 x 44 cells of 10 x 20 pixels: a picture fitted to the window would
  // be about 1150 x 860 pixels.
  for (Case c : {Case{"\x1b[?2;0;400;300S\x1b[?62;4c", {400, 300}},
                 Case{"\x1b[?2;0;1200;2000S\x1b[?62;4c", {1150, 858}},
                 Case{"\x1b[?62;4c", {1000, 756}}}) {  // no limit answered: 1000 x 1000
    port_ = FakePort::Shared{};
    port_.size = TerminalSize{127, 44, 1270, 880};
    ask_ = true;
    port_.input.push_back({port_.now_ms + 20, c.answers});
    TerminalSession& session = Make();
    session.Start(Parts());
    ASSERT_EQ(session.protocol(), PictureProtocol::kSixels);
    // "\x1b[?2;1;0S" is xterm's query for the largest sixel image; a reply such as
    // "\x1b[?2;0;400;300S" gives its width and height.
    EXPECT_NE(port_.written.find("\x1b[?2;1;0S"), std::string::npos) << "the limit is asked for";
    EnterVga();
    session.Present();
    session.Poll(Parts());
    // Adding 1 to answers skips the leading ESC, so a failure message prints readably.
    EXPECT_EQ(SixelSize(port_.written), c.expected) << c.answers + 1;
  }
}

// The first picture is drawn before any limit is known. A limit arriving 500 ms later, during the
// delay, must make the next poll send the picture again at 640 x 480.
TEST_F(SessionTest, LateGraphicsLimit_RedrawsThePictureWithinIt) {
  ask_ = true;
  port_.size = TerminalSize{127, 44, 1270, 880};
  port_.input.push_back({port_.now_ms + 20, "\x1b[?62;4c"});
  TerminalSession& session = Make();
  session.Start(Parts());
  EnterVga();
  session.Present();
  session.Poll(Parts());
  port_.written.clear();
  port_.input.push_back({port_.now_ms + 500, "\x1b[?2;0;640;480S"});
  session.Delay(Parts(), 1000);
  session.Poll(Parts());
  EXPECT_EQ(SixelSize(port_.written), (std::pair<int, int>{640, 480}));
}

TEST_F(SessionTest, Picture_ThenConsoleTextOnLastRow_ThenTextScreenExactlyBack) {
  TerminalOptions options;
  options.colours = ColourMode::kTrueColour;
  TerminalSession& session = Make(options);
  screen_.Clear(0x1F);
  Write(0, 7, "F 1    A.PIC", 0x1E);
  session.Start(Parts());
  Screen();

  EnterVga();
  std::span<std::uint8_t> video = adapter_.Segment(kSegmentA000);
  // The 80 * 240 bytes cover the first 240 lines of 80 bytes each.
  std::fill(video.begin(), video.begin() + 80 * 240, 0xFF);  // upper half set
  session.Present();
  session.Poll(Parts());
  VirtualTerminal& picture = Screen();
  EXPECT_EQ(picture.Row(7).find("A.PIC"), std::string::npos) << "the picture covers the text";
  EXPECT_FALSE(picture.CursorVisible());

  // The program writes a message on its text page while the picture shows.
  Write(0, 18, "Unknown picture type", 0x1F);
  // Text written to row 18 while the picture shows reaches the terminal on row 29, the row under
  // the picture.
  session.Present();
  session.Poll(Parts());
  EXPECT_EQ(Screen().Row(29), "Unknown picture type");

  // Closing graphics restores the text screen as the program holds it, row 18 included, and clears
  // row 29.
  adapter_.GraphClose(heap_);
  session.Present();
  session.Poll(Parts());
  VirtualTerminal& text = Screen();
  EXPECT_EQ(text.Row(7), "F 1    A.PIC");
  EXPECT_EQ(text.Row(18), "Unknown picture type");
  EXPECT_EQ(text.Row(29), "");
  EXPECT_EQ(text.Background(70, 10), (VirtualTerminal::Rgb{0x00, 0x00, 0xAA}));
}

// Finish redraws the text screen even while graphics is on, and closes the port. It leaves the
// cursor visible at column 0 of row 25, under the PC screen, although the program had hidden it.
TEST_F(SessionTest, Finish_LeavesLastScreenAndPromptBelowIt) {
  TerminalSession& session = Make();
  screen_.Clear(0x1F);
  Write(0, 24, "BAR", 0x70);
  screen_.cursor_visible = false;
  session.Start(Parts());
  EnterVga();
  session.Present();
  session.Poll(Parts());
  Write(0, 0, "Runtime error", 0x1F);
  session.Finish(Parts());
  EXPECT_TRUE(port_.closed);
  VirtualTerminal& vt = Screen();
  EXPECT_EQ(vt.Row(0), "Runtime error") << "the text screen is drawn even if graphics was on";
  EXPECT_EQ(vt.Row(24), "BAR");
  EXPECT_EQ(vt.CursorRow(), 25);
  EXPECT_EQ(vt.CursorColumn(), 0);
  EXPECT_TRUE(vt.CursorVisible());
}

}  // namespace
}  // namespace pc::terminal
