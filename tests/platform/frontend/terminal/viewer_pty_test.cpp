// The real viewer on a pseudo-terminal, its output read back through a
// terminal emulator: the home screen, a prompt, the help screen, the end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "virtual_terminal.h"

namespace pc::terminal {
namespace {

using testing::VirtualTerminal;
using Rgb = VirtualTerminal::Rgb;

constexpr int kRows = 30;
constexpr int kColumns = 100;
// Output from a child under the sanitizers can be slow to come; this caps a
// wait that normally ends as soon as the expected text appears.
constexpr int kPatienceMs = 30000;

const Rgb kBlue{0x00, 0x00, 0xAA};
const Rgb kLightGrey{0xAA, 0xAA, 0xAA};
const Rgb kLightGreen{0x55, 0xFF, 0x55};
const Rgb kYellow{0xFF, 0xFF, 0x55};
const Rgb kBlack{0, 0, 0};

std::uint64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

// Writes a configuration directory: environ.par for a VGA machine.
void WriteEnviron(const std::filesystem::path& directory) {
  std::ofstream(directory / "environ.par", std::ios::binary) << "vga\r\n\r\n\r\n15\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
}

class ViewerPtyTest : public ::testing::Test {
 protected:
  ViewerPtyTest() {
    std::string templ = (std::filesystem::temp_directory_path() / "zorivan-pty-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    WriteEnviron(root_);
  }
  ~ViewerPtyTest() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    std::filesystem::remove_all(root_);
  }

  void Launch() {
    struct winsize size {};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (chdir(root_.c_str()) != 0) _exit(126);
      setenv("PC_DISPLAY", "terminal", 1);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      unsetenv("TMUX");
      unsetenv("KITTY_WINDOW_ID");
      setenv("PC_DRIVES", ("C=" + root_.string()).c_str(), 1);
      execl(ZORIVAN_EXE, ZORIVAN_EXE, ".", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Reads the child's output into the emulator (answering its queries) until
  // `done` holds or the child ends; false when it never held.
  bool ReadUntil(const std::function<bool()>& done) {
    const std::uint64_t give_up = MonotonicMs() + kPatienceMs;
    while (!done()) {
      const std::uint64_t now = MonotonicMs();
      if (now >= give_up) return false;
      struct pollfd fd {master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(give_up - now)) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return done();  // the child has ended and closed the terminal
      vt_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      std::string replies = vt_.TakeReplies();
      if (!replies.empty()) Send(replies);
    }
    return true;
  }
  bool ReadUntilRow(int row, const std::string& text) {
    return ReadUntil([&] { return vt_.Row(row).find(text) != std::string::npos; });
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  int WaitForExit() {
    int status = 0;
    EXPECT_EQ(waitpid(child_, &status, 0), child_);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Screen() const {
    std::string all;
    for (int row = 0; row < kRows; ++row) all += vt_.Row(row) + "\n";
    return all;
  }

  std::filesystem::path root_;
  pid_t child_ = -1;
  int master_ = -1;
  VirtualTerminal vt_{kRows, kColumns};
};

TEST_F(ViewerPtyTest, HomeScreen_CharactersColoursAndCursor) {
  Launch();
  ASSERT_TRUE(ReadUntil([&] { return vt_.Row(24).find("?=help") != std::string::npos && vt_.CursorRow() == 17; }))
      << Screen();
  EXPECT_EQ(vt_.Row(0), "╒" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "═"; return s; }() + "╕");
  EXPECT_EQ(vt_.Text(1, 36, 43), "ZORIVAN");
  EXPECT_EQ(vt_.Text(1, 70, 76), "v. 3.4");
  EXPECT_EQ(vt_.Text(1, 79, 80), "│");
  EXPECT_EQ(vt_.Row(4), "Path-name: C:\\");
  EXPECT_EQ(vt_.Row(6), "Key    Picture file");
  EXPECT_EQ(vt_.Row(7), "F 1");
  EXPECT_EQ(vt_.Row(16), "F10");
  EXPECT_EQ(vt_.Row(24), " ?=help  D=Directory  F-Key=display picture  Alt-F-Key=Load picture  P=Set path");

  EXPECT_EQ(vt_.Foreground(36, 1), kLightGreen);
  EXPECT_EQ(vt_.Background(36, 1), kBlue);
  EXPECT_EQ(vt_.Foreground(0, 4), kLightGrey);
  EXPECT_EQ(vt_.Foreground(11, 4), kYellow);
  EXPECT_EQ(vt_.Foreground(0, 7), kLightGrey);
  EXPECT_EQ(vt_.Background(79, 20), kBlue);
  EXPECT_EQ(vt_.Foreground(1, 24), kBlack);
  EXPECT_EQ(vt_.Background(79, 24), kLightGrey);
  EXPECT_EQ(vt_.Background(85, 10), kBlack) << "the terminal right of the PC screen is left alone";
  EXPECT_EQ(vt_.CursorRow(), 17);
  EXPECT_EQ(vt_.CursorColumn(), 0);
}

TEST_F(ViewerPtyTest, AltF1_PromptsForTheFileName) {
  Launch();
  ASSERT_TRUE(ReadUntilRow(24, "?=help")) << Screen();
  Send("\x1b[1;3P");  // Alt-F1 as xterm sends it
  ASSERT_TRUE(ReadUntil([&] {
    return vt_.Row(18) == "Enter the name of the plot file to load (* for all .pic files):" && vt_.CursorRow() == 19;
  })) << Screen();
  EXPECT_EQ(vt_.CursorColumn(), 0);
  Send("ab");
  ASSERT_TRUE(ReadUntilRow(19, "ab")) << Screen();
  EXPECT_EQ(vt_.Foreground(0, 19), (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST_F(ViewerPtyTest, QuestionMark_ShowsHelpAndAKeyBringsTheListBack) {
  Launch();
  ASSERT_TRUE(ReadUntilRow(24, "?=help")) << Screen();
  Send("?");
  // The whole help screen, up to the cursor placed after it, may come in
  // several reads: wait for its last part.
  ASSERT_TRUE(ReadUntil([&] {
    return vt_.Row(22).starts_with("      pressed, then all") && vt_.CursorRow() == 23 && vt_.Row(24).empty();
  })) << "the help screen, its cursor on row 24 and the key bar cleared:\n" << Screen();
  EXPECT_EQ(vt_.Row(0), "The zorivan program allows you to view up to 10 plots which have previously");
  EXPECT_EQ(vt_.Row(21), "Note: If * is entered at the prompt for a filename when an ALT-F key has been");
  Send("x");
  ASSERT_TRUE(ReadUntilRow(1, "ZORIVAN")) << Screen();
  ASSERT_TRUE(ReadUntilRow(24, "?=help")) << Screen();
}

TEST_F(ViewerPtyTest, Quit_LeavesTheListAndThePromptBelow) {
  Launch();
  ASSERT_TRUE(ReadUntilRow(24, "?=help")) << Screen();
  Send("q");
  ReadUntil([] { return false; });  // to the end of the child's output
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(vt_.Text(1, 36, 43), "ZORIVAN");
  EXPECT_EQ(vt_.Row(16), "F10");
  EXPECT_EQ(vt_.Row(24).substr(0, 7), " ?=help");
  EXPECT_EQ(vt_.CursorRow(), 25) << "the shell prompt comes under the PC screen";
  EXPECT_EQ(vt_.CursorColumn(), 0);
  EXPECT_TRUE(vt_.CursorVisible());
}

// Bytes that are no key, pasted into the terminal in one write as a paste
// arrives: the viewer lets them pass and still takes the keys after them.
TEST_F(ViewerPtyTest, PastedSequencesOfNoKey_AreIgnored) {
  Launch();
  ASSERT_TRUE(ReadUntilRow(24, "?=help")) << Screen();
  Send(std::string("\x1b[$A\x1b[ S\x1b[!P\x1b[;;;;;;;;;;;;;;;;;;;;x\x1b[123456789012345678901234~") + "?");
  ASSERT_TRUE(ReadUntil([&] { return vt_.Row(21).starts_with("Note: If * is entered"); })) << Screen();
  Send("x");
  ASSERT_TRUE(ReadUntilRow(24, "?=help")) << Screen();
  Send("q");
  ReadUntil([] { return false; });
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
}  // namespace pc::terminal
