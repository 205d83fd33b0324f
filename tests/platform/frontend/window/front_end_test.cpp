// The window front end as the machine drives it: keys from SDL events,
// presenting only changes, closing the window, the screen left behind, the
// screenshots, and the viewer run in a window from start to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "platform/frontend/raster/text_raster.h"
#include "platform/frontend/window/window_test_support.h"
#include "viewer/shell/startup.h"

namespace pc::window {
namespace {

using ::testing::HasSubstr;

SDL_Event WindowEvent(std::uint32_t window_id, Uint8 what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = window_id;
  event.window.event = what;
  return event;
}

class WindowFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok());
    m().screen.cursor_visible = false;  // no blink: presents follow changes only
    m().front_end->Start(m());
  }
  Machine& m() { return *rig_.machine; }
  WindowRig rig_{Size{640, 480}};
};

TEST_F(WindowFrontEndTest, KeysFromEvents_ReachTheBiosBuffer) {
  Push(KeyDownEvent(SDLK_F3));
  EXPECT_EQ(m().ReadKey(), 0);
  EXPECT_EQ(m().ReadKey(), 61);
  Push(KeyDownEvent(SDLK_q));
  Push(TextEvent("q"));
  EXPECT_EQ(m().ReadKey(), 'q');
  Push(KeyDownEvent(SDLK_1, KMOD_LALT));
  Push(TextEvent("1"));
  Push(KeyDownEvent(SDLK_ESCAPE));
  EXPECT_EQ(m().ReadKey(), 0);
  EXPECT_EQ(m().ReadKey(), 104);  // Alt-F1
  EXPECT_EQ(m().ReadKey(), 27);
  EXPECT_FALSE(m().KeyAvailable());
}

TEST_F(WindowFrontEndTest, FullScreenKey_TogglesWithoutAKeyForTheProgram) {
  Push(KeyDownEvent(SDLK_F11));
  Push(KeyDownEvent(SDLK_x));
  Push(TextEvent("x"));
  EXPECT_EQ(m().ReadKey(), 'x');
  EXPECT_FALSE(m().KeyAvailable());
}

TEST_F(WindowFrontEndTest, Presents_OnlyWhenTheScreenChanged) {
  const std::uint64_t start = rig_.front_end->presents();
  EXPECT_GE(start, 1u);  // Start shows the screen
  // Polls and waits with nothing new present nothing.
  for (int i = 0; i < 5; ++i) m().KeyAvailable();
  Push(KeyDownEvent(SDLK_a));
  Push(TextEvent("a"));
  m().ReadKey();
  EXPECT_EQ(rig_.front_end->presents(), start);
  // A Present with nothing changed costs no present either.
  m().Present();
  Push(TextEvent("b"));
  m().ReadKey();
  EXPECT_EQ(rig_.front_end->presents(), start);
  // A change is presented once, at the next wait, however many Presents
  // announced it.
  m().screen.At(0, 0) = Cell{'Z', 0x4F};
  for (int i = 0; i < 10; ++i) m().Present();
  Push(TextEvent("c"));
  m().ReadKey();
  EXPECT_EQ(rig_.front_end->presents(), start + 1);
  Frame raster;
  raster::DrawTextScreen(m().screen, TestFont(), false, raster);
  // 640 x 400 in 640 x 480: the top-left cell's first rows as drawn.
  EXPECT_EQ(PixelAt(rig_.front_end->last_drawn(), 0, 0), PixelAt(raster, 0, 0));
  EXPECT_EQ(PixelAt(rig_.front_end->last_drawn(), 639, 479), PixelAt(raster, 639, 399));
}

TEST_F(WindowFrontEndTest, ExposedWindow_IsDrawnAgainWithoutAChange) {
  const std::uint64_t start = rig_.front_end->presents();
  Push(WindowEvent(rig_.front_end->window_id(), SDL_WINDOWEVENT_EXPOSED));
  Push(TextEvent("a"));
  m().ReadKey();
  EXPECT_EQ(rig_.front_end->presents(), start + 1);
}

TEST_F(WindowFrontEndTest, ClosingTheWindow_IsCtrlBreakAtEveryWaitAfter) {
  Push(WindowEvent(rig_.front_end->window_id(), SDL_WINDOWEVENT_CLOSE));
  EXPECT_EQ(m().ReadKey(), 3);
  EXPECT_TRUE(m().keyboard.TakeCtrlBreak());
  // The program ignored it: the next wait presses Ctrl-Break again, and a
  // delay does not wait for a window that is gone.
  EXPECT_EQ(m().ReadKey(), 3);
  EXPECT_TRUE(m().keyboard.TakeCtrlBreak());
  m().Delay(60000);
  EXPECT_TRUE(m().keyboard.TakeCtrlBreak());
  EXPECT_TRUE(m().KeyAvailable());
}

TEST_F(WindowFrontEndTest, QuitEvent_IsCtrlBreak) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  m().ReadKey();
  EXPECT_TRUE(m().keyboard.CtrlBreakPending());
}

TEST_F(WindowFrontEndTest, Finish_WritesTheNonBlankRowsOfTheLastTextScreen) {
  m().screen.Clear(0x1F);
  const char* rows[] = {"first row", "", "", "third \xB3 box",
                        "",          "", "", "",
                        "",          "", "", "",
                        "",          "", "", "",
                        "",          "", "", "",
                        "",          "", "", "",
                        "last row"};
  for (int row = 0; row < kTextRows; ++row) {
    for (int i = 0; rows[row][i] != '\0'; ++i)
      m().screen.At(i, row).character = static_cast<std::uint8_t>(rows[row][i]);
  }
  m().adapter.GraphInit(GraphDriver::kVga, "",
                        m().heap);  // ends in graphics: the text page is still written
  m().front_end->Finish(m());
  EXPECT_EQ(rig_.out.str(), "first row\nthird \u2502 box\nlast row\n");
  m().front_end->Finish(m());  // once only
  EXPECT_EQ(rig_.out.str(), "first row\nthird \u2502 box\nlast row\n");
}

// Reads a PNG into a frame.
Frame ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Frame frame;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return frame;
  image.format = PNG_FORMAT_RGB;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) return Frame{};
  return frame;
}

TEST(WindowScreenshotTest, EveryPresent_WrittenAsTheWindowShowsIt) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("window-shots-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  WindowOptions options;
  options.screenshot_directory = dir.string();
  WindowRig rig(Size{800, 600}, "/tmp", options);
  ASSERT_TRUE(rig.ok());
  Machine& m = *rig.machine;
  m.screen.cursor_visible = false;
  m.front_end->Start(m);
  const Frame first = rig.front_end->last_drawn();
  m.adapter.GraphInit(GraphDriver::kEga, "", m.heap);
  m.adapter.Segment(kSegmentA000)[0] = 0xF0;
  m.Present();
  Push(TextEvent("a"));
  m.ReadKey();
  const Frame second = rig.front_end->last_drawn();
  ASSERT_TRUE(std::filesystem::exists(dir / "000001-text.png"));
  ASSERT_TRUE(std::filesystem::exists(dir / "000002-ega.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "000003-ega.png"));
  const Frame shot1 = ReadPng(dir / "000001-text.png"), shot2 = ReadPng(dir / "000002-ega.png");
  EXPECT_EQ(shot1.width, 800);
  EXPECT_EQ(shot1.height, 600);
  EXPECT_TRUE(shot1.rgb == first.rgb);
  EXPECT_TRUE(shot2.rgb == second.rgb);
  EXPECT_FALSE(shot1.rgb == shot2.rgb);
  // EGA's 640 x 350 fills 800 x 600: the first four pixels white, scaled.
  EXPECT_EQ(PixelAt(shot2, 0, 0), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(PixelAt(shot2, 799, 599), (std::array<std::uint8_t, 3>{0, 0, 0}));
  std::filesystem::remove_all(dir);
}

TEST(WindowViewerTest, SamplesHomeScreenF3PictureEscThenQ_EndsWithExitCodeZero) {
  WindowRig rig(Size{640, 480}, PC_SOURCE_DIR "/samples");
  ASSERT_TRUE(rig.ok());
  Frame home;
  Frame picture;
  std::vector<ScriptedWindow::Step> steps = {
      {{KeyDownEvent(SDLK_F3)},
       [&](Machine& m, WindowFrontEnd& window) {
         EXPECT_EQ(m.adapter.mode(), VideoMode::kText);
         home = window.last_drawn();
       }},
      {{KeyDownEvent(SDLK_ESCAPE)},
       [&](Machine& m, WindowFrontEnd& window) {
         EXPECT_EQ(m.adapter.mode(), VideoMode::kVga);
         picture = window.last_drawn();
         EXPECT_TRUE(picture.rgb == m.adapter.Render().rgb)
             << "the VGA sample at 1x is the adapter's render";
       }},
      {{KeyDownEvent(SDLK_q), TextEvent("q")},
       [&](Machine& m, WindowFrontEnd& window) {
         EXPECT_EQ(m.adapter.mode(), VideoMode::kText);
         // Back on the home screen (the cursor may have blinked meanwhile).
         EXPECT_EQ(PixelAt(window.last_drawn(), 320, 20), PixelAt(home, 320, 20));
       }},
  };
  auto scripted =
      std::make_unique<ScriptedWindow>(std::move(rig.machine->front_end), std::move(steps));
  ScriptedWindow* script = scripted.get();
  rig.machine->front_end = std::move(scripted);
  const int code = zorivan::RunZorivan(*rig.machine, {"."});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(script->steps_run(), 3u);
  // The home screen: blue, the picture: the sample's palette.
  EXPECT_EQ(PixelAt(home, 320, 66),
            (std::array<std::uint8_t, 3>{0, 0, 0xAA}));  // text row 4 is blank
  EXPECT_FALSE(picture.rgb.empty());
  // The last text screen is left in standard output.
  EXPECT_THAT(rig.out.str(), HasSubstr("VGA.PIC"));
  EXPECT_THAT(rig.out.str(), HasSubstr("ZORIVAN"));
}

}  // namespace
}  // namespace pc::window
