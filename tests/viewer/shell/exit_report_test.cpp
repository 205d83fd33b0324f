/*
 * Tests WriteExitMessage, which writes an error header and the message lines for a run-time exit
 * code, and InstallExitReport, which hooks program end so an error code is reported on the
 * viewer's console and the program then ends with 0. MessageCases gives, for each code, whether
 * the header is written and which lines follow. Codes 0 and 103 get one empty line, and codes
 * missing from the message list get the header alone. The hook tests end the program with
 * pc::RunError or pc::Halt inside RunBody.
 */
#include "viewer/shell/exit_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test.h"

namespace zorivan::testing {
namespace {

using ExitReportTest = ShellTest;


// The rows written for a code, without the two header rows.
struct MessageCase {
  int code;
  // When true, "*** Error detected ***" and an empty row come before the lines.
  bool header;
  std::vector<std::string> lines;
};

// Built once on first use and shared by every iteration. Codes 1, 18, 107, 163 and 208 sit between
// listed codes and expect no message line.
const std::vector<MessageCase>& MessageCases() {
  static const std::vector<MessageCase> cases = {
      {0, false, {""}},
      {2, true, {"The file does not exist."}},
      {3, true, {"Path not found."}},
      {4, true, {"Too many open files."}},
      {5, true, {"File access denied."}},
      {6, true, {"Invalid file handle."}},
      {12, true, {"Invalid file access code."}},
      {15, true, {"Invalid drive number."}},
      {16, true, {"Cannot remove current directory."}},
      {17, true, {"Cannot rename a file accross drives."}},
      {100,
       true,
       {"", "Unexpected end of file - the amount of data in the file is less",
        "than the amount indicated by the number of lines and points per",
        "line as specified by the data file."}},
      {101, true, {"Disk write error: disk is full."}},
      {102, true, {"File not assigned a filename."}},
      {103, false, {""}},
      {104, true, {"File not open for input."}},
      {105, true, {"File not open for output."}},
      {106, true, {"Invalid numeric value in text file."}},
      {150, true, {"Disk is write-protected."}},
      {151, true, {"Unknown Unit."}},
      {152, true, {"Drive not ready."}},
      {153, true, {"Unknown command."}},
      {154, true, {"CRC error in data."}},
      {155, true, {"Bad drive request structure length."}},
      {156, true, {"Disk seek error."}},
      {157, true, {"Unknown media type."}},
      {158, true, {"Sector not found."}},
      {159, true, {"Printer out of paper."}},
      {160, true, {"Device write fault."}},
      {161, true, {"Device read fault."}},
      {162, true, {"Hardware failure."}},
      {200, true, {"Division by zero."}},
      {201, true, {"Range check error."}},
      {202, true, {"Stack overflow error."}},
      {203, true, {"Heap overflow error."}},
      {204, true, {"Invalid pointer operation."}},
      {205, true, {"Floating point overflow."}},
      {206, true, {"Floating point underflow."}},
      {207, true, {"Invalid floating point operation."}},
      {255, true, {"Unknown error"}},
      {1, true, {}},
      {18, true, {}},
      {107, true, {}},
      {163, true, {}},
      {208, true, {}},
  };
  return cases;
}

TEST_F(ExitReportTest, WriteExitMessage_WritesTheLinesOfTheTable) {
  for (const MessageCase& c : MessageCases()) {
    Console& console = Start().console;
    // Starts on row 3, so the message rows are counted from there.
    console.GotoXY(1, 3);
    WriteExitMessage(console, c.code);
    std::vector<std::string> expected;
    if (c.header) {
      expected = {"*** Error detected ***", ""};
    }
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    std::vector<std::string> rows;
    // Takes rows from 3 up to the cursor's row, so every message must end with a line end that
    // leaves the cursor just below its last line.
    for (int row = 3; row < CursorRow(); ++row) rows.push_back(Row(row));
    EXPECT_EQ(rows, expected) << "code " << c.code;
    EXPECT_EQ(CursorColumn(), 1) << "code " << c.code;
    if (c.header) {
      // The bell character acts; it leaves no mark in its row.
      EXPECT_EQ(CellAt(1, 4).character, ' ') << "code " << c.code;
    }
  }
}

TEST_F(ExitReportTest, Hook_ReportsTheErrorAndEndsWithZero) {
  struct Case {
    int code;
    const char* last_line;
  };
  const Case cases[] = {{2, "The file does not exist."},
                        {106, "Invalid numeric value in text file."},
                        {256, "Unknown error"},
                        {70000, "Unknown error"}};
  // Codes 256 and 70000 lie beyond any listed code and are reported as "Unknown error".
  for (const Case& c : cases) {
    Viewer& viewer = Start();
    int exit_code = RunBody([&] {
      InstallExitReport(viewer);
      pc::RunError(c.code);
    });
    // The hook reports the error and turns the ending into code 0, clears error_pending, and the
    // run-time writes nothing to report_.
    EXPECT_EQ(exit_code, 0) << c.code;
    EXPECT_EQ(report_.str(), "") << "the run-time adds no report of its own";
    EXPECT_EQ(Row(1), "*** Error detected ***");
    // Rows 1 and 2 hold the header, so the single message line is row 3.
    EXPECT_EQ(Row(3), c.last_line) << c.code;
    EXPECT_FALSE(machine_->runtime.error_pending);
  }
}

TEST_F(ExitReportTest, Hook_NormalEndWritesOneEmptyLine) {
  Viewer& viewer = Start();
  viewer.console.Write("x");
  // With no error, the hook only ends the line, leaving "x" on row 1 and the cursor on row 2.
  int exit_code = RunBody([&] { InstallExitReport(viewer); });
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(Row(1), "x");
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(Row(2), "");
}

TEST_F(ExitReportTest, Hook_PutsThePreviousHookBackAndItRuns) {
  Viewer& viewer = Start();
  int previous_runs = 0;
  // This hook is in place before InstallExitReport; the test expects it to run exactly once at the
  // end.
  machine_->runtime.exit_hook = [&] { ++previous_runs; };
  int exit_code = RunBody([&] {
    InstallExitReport(viewer);
    // Halt with code 3 is reported like an error, as "Path not found.", and still ends with 0.
    pc::Halt(3);
  });
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(previous_runs, 1);
  EXPECT_EQ(Row(3), "Path not found.");
}

TEST_F(ExitReportTest, Hook_WritesInTheWindowAndColoursInForce) {
  Viewer& viewer = Start();
  viewer.console.Window(1, 18, 80, 24);
  viewer.console.TextColor(15);
  viewer.console.TextBackground(1);
  RunBody([&] {
    InstallExitReport(viewer);
    pc::RunError(5);
  });
  EXPECT_EQ(Row(18), "*** Error detected ***");
  EXPECT_EQ(Row(20), "File access denied.");
  // The message uses the colours in force: foreground 15 on background 1 is 0x1F. It is placed in
  // the window, two rows below the header on row 18.
  EXPECT_EQ(CellAt(1, 20).attribute, 0x1F);
}

}  // namespace
}  // namespace zorivan::testing
