// End to end inside tmux: a session of keys as a person types them, then
// Ctrl-C, and the terminal's settings afterwards as they were before.
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

constexpr int kPatienceMs = 30000;  // a cap; each wait ends when its text shows

std::uint64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ViewerTmuxTest : public ::testing::Test {
 protected:
  ViewerTmuxTest() {
    std::string templ = (std::filesystem::temp_directory_path() / "zorivan-tmux-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    socket_ = "zorivan-test-" + std::to_string(getpid());
    std::ofstream(root_ / "environ.par", std::ios::binary) << "vga\r\n\r\n\r\n15\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    // A raw VGA picture (38399 bytes): a filled band across the middle.
    std::string picture(38399, '\0');
    for (int offset = 80 * 200; offset < 80 * 280; ++offset) picture[static_cast<std::size_t>(offset)] = '\xFF';
    std::ofstream(root_ / "PLOT.PIC", std::ios::binary) << picture;
  }
  ~ViewerTmuxTest() override {
    Tmux("kill-server");
    std::filesystem::remove_all(root_);
  }

  std::string Tmux(const std::string& arguments) {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
  }
  std::string Pane() { return Tmux("capture-pane -p -t t"); }
  bool WaitFor(const std::function<bool(const std::string&)>& done) {
    const std::uint64_t give_up = MonotonicMs() + kPatienceMs;
    while (MonotonicMs() < give_up) {
      if (done(Pane())) return true;
      usleep(20000);  // between looks at the pane, not an assertion on time
    }
    return false;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const std::string& pane) { return pane.find(text) != std::string::npos; });
  }
  bool WaitForFile(const std::string& name) {
    const std::uint64_t give_up = MonotonicMs() + kPatienceMs;
    while (MonotonicMs() < give_up) {
      if (std::filesystem::exists(root_ / name)) return true;
      usleep(20000);
    }
    return false;
  }

  std::filesystem::path root_;
  std::string socket_;
};

TEST_F(ViewerTmuxTest, SessionOfKeys_ThenCtrlC_LeavesTheTerminalAsItWas) {
  // The second run starts in SUB, so that its screen is told from the first's.
  std::filesystem::create_directory(root_ / "SUB");
  const std::string viewer = std::string("PC_DISPLAY=terminal PC_DRIVES=C=") + root_.string() + " " + ZORIVAN_EXE;
  const std::string script = "cd " + root_.string() + " && stty -a > before.txt; " + viewer + " .; echo $? > first.txt; " +
                             "cd SUB; " + viewer + " ..; cd ..; stty -a > after.txt; touch done.txt; sleep 600";
  Tmux("new-session -d -s t -x 100 -y 30 \"sh -c '" + script + "'\"");

  ASSERT_TRUE(WaitForText("Alt-F-Key=Load picture")) << Pane();
  Tmux("send-keys -t t M-F1");
  ASSERT_TRUE(WaitForText("Enter the name of the plot file to load")) << Pane();
  Tmux("send-keys -t t '*' Enter");
  // The picture is drawn with block symbols (tmux has no sixels here).
  ASSERT_TRUE(WaitFor([](const std::string& pane) {
    bool blocks = false;
    for (const char* block : {"█", "▀", "▄", "▔", "▁"}) blocks = blocks || pane.find(block) != std::string::npos;
    return blocks && pane.find("Path-name") == std::string::npos;
  })) << Pane();
  // Keys typed while a command runs are dropped by the viewer, so each key
  // waits for the screen its predecessor brings.
  Tmux("send-keys -t t Space");
  ASSERT_TRUE(WaitForText("F 1    C:\\PLOT.PIC")) << Pane();
  Tmux("send-keys -t t F1");
  ASSERT_TRUE(WaitFor([](const std::string& pane) { return pane.find("PLOT.PIC") == std::string::npos; })) << Pane();
  Tmux("send-keys -t t Space");
  ASSERT_TRUE(WaitForText("F 1    C:\\PLOT.PIC")) << Pane();
  Tmux("send-keys -t t '?'");
  ASSERT_TRUE(WaitForText("The zorivan program allows you")) << Pane();
  Tmux("send-keys -t t x");
  ASSERT_TRUE(WaitForText("Alt-F-Key=Load picture")) << Pane();
  Tmux("send-keys -t t q");
  ASSERT_TRUE(WaitForFile("first.txt")) << Pane();
  EXPECT_EQ(ReadFile(root_ / "first.txt"), "0\n");

  // The second run ends by Ctrl-C.
  ASSERT_TRUE(WaitForText("Path-name: C:\\SUB\\")) << Pane();
  ASSERT_TRUE(WaitForText("Alt-F-Key=Load picture")) << Pane();
  Tmux("send-keys -t t C-c");
  ASSERT_TRUE(WaitForFile("done.txt")) << Pane();
  EXPECT_NE(Pane().find("^C"), std::string::npos) << "Ctrl-Break's ^C is shown: " << Pane();
  EXPECT_EQ(ReadFile(root_ / "before.txt"), ReadFile(root_ / "after.txt"));
  EXPECT_FALSE(ReadFile(root_ / "before.txt").empty());
}

}  // namespace
