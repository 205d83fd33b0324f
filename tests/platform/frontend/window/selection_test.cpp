// Choosing the window: PC_DISPLAY, the default order, and a window that
// cannot be opened stopping the program before it starts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/machine/machine.h"

namespace pc {
namespace {

using ::testing::HasSubstr;

// Saves and clears the four variables that steer the choice of front end, so each test starts with
// none set, and the host's values return afterwards.
class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() {
    for (const char* name : {"PC_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* value = std::getenv(name);
      // nullopt records that a variable was unset, apart from set to empty, so the destructor can
      // unset it again instead of setting it empty.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  ~SelectionTest() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // The default choice depends on the run itself: when stdin and stdout are both terminals, the
  // terminal front end wins.
  static bool StdioAreTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

  std::map<std::string, std::optional<std::string>> saved_;
};

// Either variable naming a display is enough. Null and empty both count as absent.
TEST_F(SelectionTest, DisplayAvailable_EitherVariableNamingADisplay) {
  EXPECT_FALSE(DisplayAvailable(nullptr, nullptr));
  EXPECT_FALSE(DisplayAvailable("", ""));
  EXPECT_TRUE(DisplayAvailable(":0", nullptr));
  EXPECT_TRUE(DisplayAvailable(nullptr, "wayland-0"));
  EXPECT_TRUE(DisplayAvailable("", "wayland-1"));
}

TEST_F(SelectionTest, PcDisplayWindow_ChoosesTheWindow) {
  std::string error;
  setenv("PC_DISPLAY", "window", 1);
  EXPECT_EQ(FrontEndFromEnvironment(error), FrontEndKind::kWindow);
  EXPECT_EQ(error, "");
}

// Expected order with PC_DISPLAY unset: terminal first, then the window when a display is named,
// else headless.
TEST_F(SelectionTest, Unset_TerminalThenWindowThenHeadless) {
  std::string error;
  const FrontEndKind without_terminal =
      StdioAreTerminals() ? FrontEndKind::kTerminal : FrontEndKind::kHeadless;
  EXPECT_EQ(FrontEndFromEnvironment(error), without_terminal);
  const FrontEndKind with_display =
      StdioAreTerminals() ? FrontEndKind::kTerminal : FrontEndKind::kWindow;
  setenv("DISPLAY", ":7", 1);
  EXPECT_EQ(FrontEndFromEnvironment(error), with_display);
  // DISPLAY is cleared first, so the last check rests on WAYLAND_DISPLAY alone.
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_EQ(FrontEndFromEnvironment(error), with_display);
}

TEST_F(SelectionTest, WindowThatCannotOpen_RefusedWithTheCause) {
  setenv("PC_DISPLAY", "window", 1);
  // A video driver name SDL does not know makes the window fail to open, and the error must carry
  // both the window message and the driver name.
  setenv("SDL_VIDEODRIVER", "no-such-video", 1);
  std::string error;
  EXPECT_EQ(MachineFromEnvironment(error), nullptr);
  EXPECT_THAT(error, HasSubstr("window: no window can be opened"));
  EXPECT_THAT(error, HasSubstr("no-such-video"));
}

TEST_F(SelectionTest, RealProgram_NoWindowStopsBeforeStartWithExitCode2) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("window-refused-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Runs the real executable in a temporary directory with stdin from /dev/null, capturing stdout
  // and stderr in files. An empty stdout shows the refusal came before the program wrote anything.
  const std::string command = "cd " + dir.string() +
                              " && PC_DISPLAY=window SDL_VIDEODRIVER=no-such-video " + ZORIVAN_EXE +
                              " . < /dev/null > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  // WEXITSTATUS means something only for a normal exit, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::stringstream err, out;
  err << std::ifstream(dir / "err.txt").rdbuf();
  out << std::ifstream(dir / "out.txt").rdbuf();
  EXPECT_THAT(err.str(), HasSubstr("zorivan: window: no window can be opened"));
  EXPECT_EQ(out.str(), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc
