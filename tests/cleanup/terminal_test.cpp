// KORBLANE on a terminal: the progress line drawn with carriage return and
// clear to end of row, in process and through a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "cleanup/korblane.h"
#include "cleanup/korblane_fixture.h"

namespace korblane::testing {
namespace {

namespace fs = std::filesystem;

// The screen output for the tree below, with "\n" as the line end.
const std::string kTerminalOutput =
    "Korblane utility    --   Removes all traz.TRZ files\n"
    "\rSearching C:\\\x1b[K"
    "\rRemoving C:\\Traz.trz\n"
    "\rSearching C:\\WORK\\\x1b[K"
    "\rRemoving C:\\WORK\\Traz.trz\n"
    "\rSearching C:\\WORK\\SUB\\\x1b[K"
    "\r33 Bytes recoverd\x1b[K\n";

class TerminalTest : public KorblaneTest {
 protected:
  void SetUp() override {
    MakeFile("traz.trz", 11);
    MakeFile("work/traz.trz", 22);
    MakeFile("work/sub/readme.txt", 1);
  }

  std::string RunInProcess(ScreenOptions options, std::vector<std::string> arguments, int& exit_code) {
    pc::Dos dos(pc::Dos::DriveMap{{2, tree_.string()}});
    std::ostringstream out;
    exit_code = RunKorblane(arguments, dos, out, options);
    return out.str();
  }
};

TEST_F(TerminalTest, ProgressOn_EachDirectoryShownAndOverwritten) {
  int exit_code = -1;
  const std::string out = RunInProcess(ScreenOptions{.progress = true, .columns = 0}, {"C:\\"}, exit_code);

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out, kTerminalOutput);
}

TEST_F(TerminalTest, NarrowTerminal_ProgressLineKeepsToOneRow) {
  int exit_code = -1;
  // 20 columns leave 9 for the path after "Searching ", the last column free.
  const std::string out = RunInProcess(ScreenOptions{.progress = true, .columns = 20}, {"C:\\WORK"}, exit_code);

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out,
            "Korblane utility    --   Removes all traz.TRZ files\n"
            "\rSearching C:\\WORK\\\x1b[K"
            "\rRemoving C:\\WORK\\Traz.trz\n"
            "\rSearching WORK\\SUB\\\x1b[K"
            "\r22 Bytes recoverd\x1b[K\n");
}

TEST_F(TerminalTest, ProgressOff_PlainLinesOnly) {
  int exit_code = -1;
  const std::string out = RunInProcess(ScreenOptions{}, {"C:\\"}, exit_code);

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out,
            "Korblane utility    --   Removes all traz.TRZ files\n"
            "Removing C:\\Traz.trz\n"
            "Removing C:\\WORK\\Traz.trz\n"
            "33 Bytes recoverd\n");
}

TEST_F(TerminalTest, PseudoTerminal_ProgressLineDrawn) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const std::string drives = "PC_DRIVES=C=" + tree_.string();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    putenv(const_cast<char*>(drives.c_str()));
    execl(KORBLANE_EXE, KORBLANE_EXE, "C:\\", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of output: EIO once the child has closed the terminal
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);

  // The terminal turns each line end into CR LF.
  std::string expected;
  for (char c : kTerminalOutput) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(fs::exists(tree_ / "work/traz.trz"));
}

}  // namespace
}  // namespace korblane::testing
