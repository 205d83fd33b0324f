// The window as a desktop image viewer: its title names what is shown,
// files dropped on it load into the free slots, and keys given at start
// show the first picture at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/frontend/window/window_test_support.h"
#include "viewer/shell/startup.h"

namespace pc::window {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The DOS path of a host file, through drive C: at the host's root.
std::string OnDriveC(const std::string& host_path) { return *DroppedFileDosPath(host_path); }

std::string ScreenText(const Machine& m) {
  std::string text;
  for (int row = 0; row < kTextRows; ++row) text += m.screen.RowText(row) + "\n";
  return text;
}

const std::string kSamples = PC_SOURCE_DIR "/samples";

// The title SDL shows for the window.
std::string ShownTitle(const WindowFrontEnd& window) {
  SDL_Window* sdl_window = SDL_GetWindowFromID(window.window_id());
  return sdl_window != nullptr ? SDL_GetWindowTitle(sdl_window) : "";
}

SDL_Event DropEvent(const std::string& host_path) {
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.file = SDL_strdup(host_path.c_str());  // the receiver frees it
  return event;
}

// A window over drive C: at the host's root, running ZORIVAN with `steps`.
struct ViewerRun {
  explicit ViewerRun(WindowOptions options = {}) : rig(Size{640, 480}, "/", std::move(options)) {}
  int Run(std::vector<ScriptedWindow::Step> steps, const std::vector<std::string>& arguments) {
    auto scripted =
        std::make_unique<ScriptedWindow>(std::move(rig.machine->front_end), std::move(steps));
    script = scripted.get();
    rig.machine->front_end = std::move(scripted);
    return zorivan::RunZorivan(*rig.machine, arguments);
  }
  WindowRig rig;
  ScriptedWindow* script = nullptr;
};

TEST(WindowTitleTest, NamesThePictureAndSlotOrTheScreen) {
  ViewerRun run;
  ASSERT_TRUE(run.rig.ok());
  std::vector<std::string> titles;
  auto note = [&](Machine&, WindowFrontEnd& window) {
    titles.push_back(window.title());
    EXPECT_EQ(ShownTitle(window), window.title());
  };
  const int code = run.Run(
      {
          {{KeyDownEvent(SDLK_F1)}, note},                 // home
          {{KeyDownEvent(SDLK_F2)}, note},                 // the picture of F1
          {{TextEvent("?")}, note},                        // the picture of F2
          {{KeyDownEvent(SDLK_ESCAPE)}, note},             // help
          {{TextEvent("d")}, note},                        // home again
          {{KeyDownEvent(SDLK_RETURN)}, note},             // the directory's prompt
          {{KeyDownEvent(SDLK_q), TextEvent("q")}, note},  // the listing
      },
      {OnDriveC(kSamples), OnDriveC(kSamples + "/vga.pic"), OnDriveC(kSamples + "/ega.cmp")});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "Home - zorivan",
                        "VGA.PIC (F1) - zorivan",
                        "EGA.CMP (F2) - zorivan",
                        "Help - zorivan",
                        "Home - zorivan",
                        "Home - zorivan",
                        "Directory - zorivan",
                    }));
}

TEST(WindowTitleTest, CaptionBecomesTheTitle) {
  EXPECT_EQ(WindowTitle("VGA.PIC (F3)", "zorivan"), "VGA.PIC (F3) - zorivan");
  EXPECT_EQ(WindowTitle("", "zorivan"), "zorivan");
}

TEST(WindowDropTest, DroppedFilesLoadIntoTheNextFreeSlotsWithTheUsualMessages) {
  ViewerRun run;
  ASSERT_TRUE(run.rig.ok());
  std::string after_drop, after_second_drop;
  const int code = run.Run(
      {
          // Slot 1 holds the picture of the command line; three files
          // dropped at once: two pictures, and a file that is none.
          {{DropEvent(kSamples + "/vga.cmp"), DropEvent(kSamples + "/README.md"),
            DropEvent(kSamples + "/cga.pic")},
           [](Machine&, WindowFrontEnd&) {}},
          {{KeyDownEvent(SDLK_F3)},
           [&](Machine& m, WindowFrontEnd& window) {
             after_drop = ScreenText(m);
             EXPECT_EQ(window.title(), "Home - zorivan");
           }},
          // Dropped while a picture is shown: loaded at the next command.
          {{DropEvent(kSamples + "/ega.pic"), DropEvent("relative/name.pic")},
           [](Machine& m, WindowFrontEnd&) { EXPECT_NE(m.adapter.mode(), VideoMode::kText); }},
          {{KeyDownEvent(SDLK_q), TextEvent("q")},
           [&](Machine& m, WindowFrontEnd&) { after_second_drop = ScreenText(m); }},
      },
      {OnDriveC(kSamples), OnDriveC(kSamples + "/ega.cmp")});
  EXPECT_EQ(code, 0);
  const std::string samples = OnDriveC(kSamples);
  // The list: EGA.CMP from the command line, then the files dropped, each
  // in its slot as on the command line (the one that is no picture leaves
  // its slot empty and says so).
  EXPECT_THAT(after_drop, HasSubstr("F 1    " + samples + "\\EGA.CMP\n"));
  EXPECT_THAT(after_drop, HasSubstr("F 2    " + samples + "\\VGA.CMP\n"));
  EXPECT_THAT(after_drop, HasSubstr("F 3\n"));
  EXPECT_THAT(after_drop, HasSubstr("F 4    " + samples + "\\CGA.PIC\n"));
  EXPECT_THAT(after_drop, HasSubstr("Unknown picture type"));
  // The next free slot is the empty one.
  EXPECT_THAT(after_second_drop, HasSubstr("F 3    " + samples + "\\EGA.PIC\n"));
  EXPECT_THAT(after_second_drop, Not(HasSubstr("NAME.PIC")));
}

TEST(WindowDropTest, MoreFilesThanFreeSlots_TheRestAreNamedAsNotLoaded) {
  ViewerRun run;
  ASSERT_TRUE(run.rig.ok());
  std::string screen;
  std::vector<SDL_Event> drops;
  for (int i = 0; i < 12; ++i) drops.push_back(DropEvent(kSamples + "/vga.pic"));
  const int code = run.Run(
      {
          {drops, [](Machine&, WindowFrontEnd&) {}},
          {{KeyDownEvent(SDLK_q), TextEvent("q")},
           [&](Machine& m, WindowFrontEnd&) { screen = ScreenText(m); }},
      },
      {OnDriveC(kSamples), OnDriveC(kSamples + "/ega.cmp")});
  EXPECT_EQ(code, 0);
  EXPECT_THAT(screen, HasSubstr("F10    " + OnDriveC(kSamples) + "\\VGA.PIC"));
  EXPECT_THAT(screen, HasSubstr("No free slot: 3 files not loaded"));
}

TEST(WindowStartKeysTest, StartedWithFiles_F1ShowsTheFirstPictureAtOnce) {
  WindowOptions options;
  std::string error;
  auto keys = ParseStartKeys("F1", error);
  ASSERT_TRUE(keys.has_value()) << error;
  options.start_keys = *keys;
  ViewerRun run(options);
  ASSERT_TRUE(run.rig.ok());
  VideoMode first_mode = VideoMode::kText;
  std::string first_title;
  Frame first_drawn;
  const int code = run.Run(
      {
          {{}, [](Machine&, WindowFrontEnd&) {}},  // F1 goes in at this first wait
          {{KeyDownEvent(SDLK_q), TextEvent("q")},
           [&](Machine& m, WindowFrontEnd& window) {
             first_mode = m.adapter.mode();
             first_title = window.title();
             first_drawn = window.last_drawn();
             EXPECT_TRUE(first_drawn.rgb == m.adapter.Render().rgb);
           }},
      },
      {OnDriveC(kSamples), OnDriveC(kSamples + "/vga.cmp")});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(first_mode, VideoMode::kVga);
  EXPECT_EQ(first_title, "VGA.CMP (F1) - zorivan");
  // The person had nothing to press: two waits, the first answered by F1.
  EXPECT_EQ(run.script->steps_run(), 2u);
}

TEST(WindowStartKeysTest, OnlyKeysAreTaken) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"F1", true},       {"F1 Down \"ab\" [Esc q]", true},
      {"", true},         {"+100 F1", false},
      {"F1 dump", false}, {"snap a.png", false},
      {"F99", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ParseStartKeys(c.text, error).has_value(), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

TEST(WindowDropTest, HostPathsReachTheProgramThroughDriveC) {
  EXPECT_EQ(DroppedFileDosPath("/home/me/plots/a.pic"), "C:\\home\\me\\plots\\a.pic");
  EXPECT_EQ(DroppedFileDosPath("/"), "C:\\");
  EXPECT_EQ(DroppedFileDosPath("plots/a.pic"), std::nullopt);
  EXPECT_EQ(DroppedFileDosPath(""), std::nullopt);
}

}  // namespace
}  // namespace pc::window
