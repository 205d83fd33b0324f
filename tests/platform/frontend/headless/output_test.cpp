// What the headless front end writes, and when.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "headless_test_support.h"
#include "platform/frontend/headless/screen_output.h"

namespace pc::testing {
namespace {

using ::testing::HasSubstr;

// getline drops each '\n', and a final newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The dumps found in `text`: each the 25 rows before a "-- mode=" line, and
// that line.
struct Dump {
  std::vector<std::string> rows;
  std::string status;
};
std::vector<Dump> Dumps(const std::string& text) {
  const auto lines = Lines(text);
  std::vector<Dump> dumps;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // rfind at position 0 is a prefix test; i >= 25 skips a status line that has fewer than 25
    // lines above it, and the rows taken are lines i-25 up to i-1.
    if (lines[i].rfind("-- mode=", 0) == 0 && i >= 25) {
      dumps.push_back({{lines.begin() + static_cast<long>(i) - 25,
                        lines.begin() + static_cast<long>(i)},
                       lines[i]});
    }
  }
  return dumps;
}

using OutputTest = HeadlessTest;

TEST_F(OutputTest, Dump_RowsStatusAndUtf8) {
  Machine& m = Start("dump a");
  Write(0, "hello   ");
  m.screen.At(3, 24).character = 0xC4;  // box-drawing horizontal line
  m.screen.cursor_column = 5;
  m.screen.cursor_row = 0;
  m.ReadKey();
  // Trailing spaces are trimmed ("hello   " becomes "hello"), rows 1 to 23 are empty, and row 24
  // holds three spaces and the character as UTF-8; the cursor is 1-based, so column 5, row 0
  // prints as 6,1.
  const std::string expected = "hello\n" + std::string(23, '\n') + "   \xE2\x94\x80\n" +
                               "-- mode=text cursor=6,1\n";
  EXPECT_EQ(out_.str(), expected);
}

TEST_F(OutputTest, Dump_NamesGraphicsMode) {
  Machine& m = Start("dump a");
  m.adapter.GraphInit(GraphDriver::kVga, "", m.heap);
  m.screen.cursor_column = 79;
  m.screen.cursor_row = 24;
  m.ReadKey();
  const auto dumps = Dumps(out_.str());
  ASSERT_EQ(dumps.size(), 1u);
  // The mode is named after the graphics driver, and the cursor at 79,24 prints as 80,25.
  EXPECT_EQ(dumps[0].status, "-- mode=vga cursor=80,25");
}

// Each row is 80 cells of two hex digits (160 characters), and untouched cells show the attribute
// 07: cell 0 gives "1f07", cells 78 and 79 give "074e", and row 24 starts "077007".
TEST_F(OutputTest, Colours_TwoLowerCaseHexDigitsEachCell) {
  Machine& m = Start("colours a");
  m.screen.At(0, 0).attribute = 0x1F;
  m.screen.At(79, 0).attribute = 0x4E;
  m.screen.At(1, 24).attribute = 0x70;
  m.ReadKey();
  const auto lines = Lines(out_.str());
  ASSERT_EQ(lines.size(), 25u);
  for (const std::string& line : lines) ASSERT_EQ(line.size(), 160u);
  EXPECT_EQ(lines[0].substr(0, 4), "1f07");
  EXPECT_EQ(lines[0].substr(156), "074e");
  EXPECT_EQ(lines[24].substr(0, 6), "077007");
  std::string plain_row;
  for (int i = 0; i < 80; ++i) plain_row += "07";
  EXPECT_EQ(lines[12], plain_row);
}

// The dump waiting on 'b' is not written during Delay or KeyAvailable but at the next ReadKey, so
// it shows "six" rather than "two".
TEST_F(OutputTest, Outputs_ActWhenNextPlainKeyIsPressed) {
  Machine& m = Start("dump a dump b");
  Write(0, "one");
  EXPECT_EQ(m.ReadKey(), 'a');
  Write(0, "two");
  m.Delay(50);
  EXPECT_FALSE(m.KeyAvailable());
  EXPECT_EQ(Dumps(out_.str()).size(), 1u) << "the second dump waits for the program to wait";
  Write(0, "six");
  EXPECT_EQ(m.ReadKey(), 'b');
  const auto dumps = Dumps(out_.str());
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].rows[0], "one");
  EXPECT_EQ(dumps[1].rows[0], "six");
}

// The key is due 50 ms in, inside the second delay (40 + 40 = 80), so the dump catches "B" before
// "C" is written.
TEST_F(OutputTest, Outputs_BeforeTimedKeyActAtItsTime) {
  Machine& m = Start("dump +50 x");
  Write(0, "A");
  m.Delay(40);
  Write(0, "B");
  m.Delay(40);  // x is due at 50, inside this delay
  Write(0, "C");
  EXPECT_EQ(m.ReadKey(), 'x');
  const auto dumps = Dumps(out_.str());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].rows[0], "B");
}

TEST_F(OutputTest, Outputs_KeepScriptOrder) {
  Machine& m = Start("colours dump a");
  m.ReadKey();
  const auto lines = Lines(out_.str());
  // 25 colour lines, then 25 rows and the status line, make 51 lines; the cursor, never moved,
  // reads 1,1.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0].size(), 160u) << "colours come first";
  EXPECT_EQ(lines[50], "-- mode=text cursor=1,1");
}

// A dump after the last key acts at the next wait, and that ReadKey, finding the script spent,
// returns 3.
TEST_F(OutputTest, Outputs_AtEndOfScriptActAtNextWait) {
  Machine& m = Start("a dump");
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(out_.str(), "");
  Write(0, "end");
  EXPECT_EQ(m.ReadKey(), 3);
  const auto dumps = Dumps(out_.str());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(dumps[0].rows[0], "end");
}

TEST_F(OutputTest, FinalDump_WrittenWhenProgramEnds) {
  machine_ = MakeHeadlessMachine("dump q", out_, root_.string());
  Machine& m = *machine_;
  const int code = RunOnMachine(m, [&] {
    Write(0, "start");
    while (m.ReadKey() != 'q') {
    }
    Write(0, "bye  ");
    Halt(7);
  });
  EXPECT_EQ(code, 7);
  const auto dumps = Dumps(out_.str());
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_EQ(dumps[0].rows[0], "start");
  EXPECT_EQ(dumps[1].rows[0], "bye");
  // Each dump is 25 rows plus a status line: 2 x 26 = 52; the second is the final dump, with "bye
  // " trimmed to "bye".
  EXPECT_EQ(Lines(out_.str()).size(), 52u) << "two dumps and nothing else";
}

TEST_F(OutputTest, FinalDump_WrittenAfterRunError) {
  machine_ = MakeHeadlessMachine("", out_, root_.string());
  Machine& m = *machine_;
  const int code = RunOnMachine(m, [&] {
    Write(2, "failing");
    RunError(error::kHeapOverflow);
  });
  EXPECT_EQ(code, error::kHeapOverflow);
  const auto dumps = Dumps(out_.str());
  ASSERT_EQ(dumps.size(), 1u);
  // The final dump is written after a run-time error as well, showing the row the program wrote.
  EXPECT_EQ(dumps[0].rows[2], "failing");
}

TEST_F(OutputTest, ScriptEnd_EndsProgramThatNeverQuits) {
  machine_ = MakeHeadlessMachine("a b", out_, root_.string());
  Machine& m = *machine_;
  std::string read;
  const int code = RunOnMachine(m, [&] {
    for (;;) {
      const std::uint8_t key = m.ReadKey();
      // Once "a b" is used up ReadKey comes back with a Ctrl-Break pending; taking it before
      // appending keeps `read` at "ab" and halts with 1.
      if (m.keyboard.TakeCtrlBreak()) Halt(1);
      read += static_cast<char>(key);
    }
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read, "ab");
}

// Reads a PNG back as 8-bit RGB.
bool ReadPng(const std::string& path, Frame& frame) {
  png_image image;
  // libpng's simplified API wants the image struct zeroed with only `version` set before the read
  // begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Returns false when the file cannot be opened or is not a PNG.
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  // The format is set after the header is read so that libpng converts to packed 8-bit RGB, and
  // PNG_IMAGE_SIZE then sizes the buffer for that format; a row stride of 0 means packed rows.
  image.format = PNG_FORMAT_RGB;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr) != 0;
}

std::array<std::uint8_t, 3> PixelAt(const Frame& frame, int x, int y) {
  // Three bytes a pixel, row by row: the bottom-right of 640 x 480 starts at (479 * 640 + 639) *
  // 3.
  const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 3;
  return {frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
}

TEST_F(OutputTest, Snap_WritesFrameAsPngPixelForPixel) {
  const std::string file = (root_ / "shot.png").string();
  Machine& m = Start("snap \"" + file + "\" a");
  m.adapter.GraphInit(GraphDriver::kVga, "", m.heap);
  m.adapter.BiosSetPaletteRegister(0, 0x01);   // blue background
  m.adapter.BiosSetPaletteRegister(15, 0x3E);  // yellow-ish foreground
  auto memory = m.adapter.Segment(kSegmentA000);
  // 80 bytes a row, high bit leftmost: 0x80 in byte 0 sets pixel (0,0), and 0x01 in byte 80 * 479
  // + 79 sets pixel (639,479).
  memory[0] = 0x80;                 // top-left pixel
  memory[80 * 479 + 79] = 0x01;     // bottom-right pixel
  EXPECT_EQ(m.ReadKey(), 'a');
  // A snap that succeeds writes nothing to the text stream.
  EXPECT_EQ(out_.str(), "");

  Frame png;
  ASSERT_TRUE(ReadPng(file, png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  const auto set = Adapter::EgaColour(0x3E);
  const auto clear = Adapter::EgaColour(0x01);
  ASSERT_NE(set, clear);
  // Set pixels take palette register 15's colour and clear ones register 0's, which is why the two
  // are checked to differ.
  EXPECT_EQ(PixelAt(png, 0, 0), set);
  EXPECT_EQ(PixelAt(png, 1, 0), clear);
  EXPECT_EQ(PixelAt(png, 639, 479), set);
  EXPECT_EQ(PixelAt(png, 638, 479), clear);
  // Beyond the sampled pixels, the whole file must equal what the adapter renders.
  EXPECT_EQ(png.rgb, m.adapter.Render().rgb);
}

TEST_F(OutputTest, Snap_InTextModeWritesNoFileAndSaysSo) {
  const std::string file = (root_ / "text.png").string();
  Machine& m = Start("snap " + file + " a");
  EXPECT_EQ(m.ReadKey(), 'a');
  // In text mode no file is made and a "-- snap path: " line gives the reason.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THAT(out_.str(), HasSubstr("-- snap " + file + ": "));
}

TEST_F(OutputTest, Snap_UnwritablePathReportedAndProgramGoesOn) {
  const std::string file = (root_ / "missing" / "x.png").string();
  Machine& m = Start("snap " + file + " a b");
  m.adapter.GraphInit(GraphDriver::kCga, "", m.heap);
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.ReadKey(), 'b');
  // A failed write is reported and the script goes on to 'b'.
  EXPECT_THAT(out_.str(), HasSubstr("-- snap " + file + ": "));
}

// A build without libpng gives the front end no writer: `snap` in graphics
// mode then writes nothing, says why, and the script goes on.
TEST_F(OutputTest, Snap_WithoutFrameWriterWritesNoFileAndSaysSo) {
  const std::string file = (root_ / "shot.png").string();
  std::string error;
  auto script = ParseKeyScript("snap " + file + " a b", error);
  ASSERT_NE(script, nullptr) << error;
  machine_ = std::make_unique<Machine>(Dos(Dos::DriveMap{{2, root_.string()}}), DefaultHeapBytes(),
                                       MakeHeadlessFrontEnd(script, out_));
  Machine& m = *machine_;
  // No RunOnMachine here, so the front end is started by hand before keys are read.
  m.front_end->Start(m);
  m.adapter.GraphInit(GraphDriver::kVga, "", m.heap);
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.ReadKey(), 'b');
  EXPECT_FALSE(std::filesystem::exists(file));
  // The refusal line is the whole output; nothing else is written for the snap.
  EXPECT_EQ(out_.str(), "-- snap " + file + ": this build writes no PNG files\n");
}

}  // namespace
}  // namespace pc::testing
