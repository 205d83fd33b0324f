/*
 * Tests the run-time layer that ends programs: RunError and Halt throw ProgramEnd, and
 * Runtime::RunProgram catches it, runs the exit hooks and writes a report. An error sets
 * error_pending and produces RuntimeErrorReport's text unless a hook halts first. Halt and a
 * normal return write nothing. exit_hook works as a DOS-style chain: RunProgram clears the
 * installed hook before calling it and keeps calling while a hook is installed. A hook that puts
 * back the one it replaced therefore passes control down the chain.
 */
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pc {
namespace {

TEST(RuntimeErrorReport, ThreeDigitCodeAndHexAddress) {
  // The code is zero-padded to three decimal digits, and the 32-bit address is printed as two
  // four-digit hex halves split by a colon, so 0x000100AB gives 0001:00AB.
  EXPECT_EQ(RuntimeErrorReport(2, 0x0001'00AB), "Runtime error 002 at 0001:00AB.\n");
  EXPECT_EQ(RuntimeErrorReport(106, 0x1A2B'3C4D), "Runtime error 106 at 1A2B:3C4D.\n");
  EXPECT_EQ(RuntimeErrorReport(255, 0), "Runtime error 255 at 0000:0000.\n");
}

TEST(RunError, ThrowsErrorWithNonzeroAddress) {
  try {
    RunError(203);
    // This is reached only if RunError returns instead of throwing.
    FAIL() << "RunError returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 203);
    EXPECT_TRUE(end.is_error);
    EXPECT_NE(end.address, 0u);
  }
}

TEST(RunProgram, NormalEnd_ReturnsZeroAndWritesNothing) {
  Runtime runtime;
  std::ostringstream report;
  EXPECT_EQ(runtime.RunProgram([] {}, report), 0);
  EXPECT_EQ(report.str(), "");
  EXPECT_FALSE(runtime.error_pending);
}

TEST(RunProgram, HaltWithoutHook_ReturnsCodeWithoutReport) {
  Runtime runtime;
  std::ostringstream report;
  bool after_halt = false;
  int code = runtime.RunProgram(
      [&] {
        Halt(7);
        // Halt throws, so this never runs, and after_halt proves it.
        after_halt = true;
      },
      report);
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(after_halt);
  EXPECT_EQ(report.str(), "");
}

TEST(RunProgram, RunErrorWithoutHook_WritesRuntimeReport) {
  Runtime runtime;
  std::ostringstream report;
  int code = runtime.RunProgram([] { RunError(203); }, report);
  EXPECT_EQ(code, 203);
  EXPECT_TRUE(runtime.error_pending);
  // The expected text is built from the error_address RunProgram recorded, so the check covers
  // both the wording and the address.
  EXPECT_EQ(report.str(), RuntimeErrorReport(203, runtime.error_address));
  EXPECT_EQ(report.str().rfind("Runtime error 203 at ", 0), 0u);
}

// Two programs' hooks chained the DOS way: each saves the hook it found and
// puts it back before it returns.
TEST(RunProgram, ChainedHooks_RunOnceEachNewestFirst) {
  Runtime runtime;
  std::ostringstream report;
  std::vector<std::string> calls;
  int code = runtime.RunProgram(
      [&] {
        // Each hook captures the one it replaced by value, so it can restore it whatever exit_hook
        // holds when it runs.
        Runtime::ExitHook first_saved = runtime.exit_hook;
        runtime.exit_hook = [&, first_saved] {
          calls.push_back("first saw " + std::to_string(runtime.exit_code));
          runtime.exit_hook = first_saved;
        };
        Runtime::ExitHook second_saved = runtime.exit_hook;
        runtime.exit_hook = [&, second_saved] {
          calls.push_back("second saw " + std::to_string(runtime.exit_code));
          runtime.exit_hook = second_saved;
        };
        Halt(3);
      },
      report);
  // second was installed last, so it runs first and puts first back. RunProgram then calls first,
  // which restores the empty hook that ends the chain.
  EXPECT_EQ(calls, (std::vector<std::string>{"second saw 3", "first saw 3"}));
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(runtime.exit_hook);
}

TEST(RunProgram, HookThatDoesNotRestore_EndsChain) {
  Runtime runtime;
  std::ostringstream report;
  int older_calls = 0;
  int newer_calls = 0;
  runtime.RunProgram(
      [&] {
        runtime.exit_hook = [&] { ++older_calls; };
        // The older hook is overwritten without being saved, so nothing is installed after the
        // newer one runs.
        runtime.exit_hook = [&] { ++newer_calls; };  // forgets the older one
      },
      report);
  EXPECT_EQ(newer_calls, 1);
  EXPECT_EQ(older_calls, 0);
}

// The viewer's reporter: sees the error code, writes its own words, puts
// the old hook back and halts with 0 so that no run-time report follows.
TEST(RunProgram, HookHaltsAfterError_ClearsErrorAndReport) {
  Runtime runtime;
  std::ostringstream report;
  int seen_code = -1;
  bool seen_pending = false;
  bool older_ran = false;
  int code = runtime.RunProgram(
      [&] {
        runtime.exit_hook = [&] { older_ran = true; };
        Runtime::ExitHook saved = runtime.exit_hook;
        runtime.exit_hook = [&, saved] {
          seen_code = runtime.exit_code;
          seen_pending = runtime.error_pending;
          runtime.exit_hook = saved;
          // Halting with 0 from inside the hook replaces the pending error: the exit code becomes
          // 0, error_pending clears, and no report is written.
          Halt(0);
        };
        RunError(106);
      },
      report);
  EXPECT_EQ(seen_code, 106);
  EXPECT_TRUE(seen_pending);
  // The saved hook still runs after the inner Halt, so halting inside a hook does not cut the
  // chain.
  EXPECT_TRUE(older_ran);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(runtime.error_pending);
  EXPECT_EQ(report.str(), "");
}

TEST(RunProgram, HookRaisesError_ReportsTheNewError) {
  Runtime runtime;
  std::ostringstream report;
  int code = runtime.RunProgram(
      [&] {
        // The error thrown from the hook replaces Halt(0)'s code, and the report describes the new
        // error.
        runtime.exit_hook = [] { RunError(204); };
        Halt(0);
      },
      report);
  EXPECT_EQ(code, 204);
  EXPECT_EQ(report.str().rfind("Runtime error 204 at ", 0), 0u);
}

TEST(RunProgram, SecondRun_StartsFromCleanState) {
  Runtime runtime;
  std::ostringstream report;
  // The first run leaves error_pending set. The second run must reset it rather than report the
  // old error.
  runtime.RunProgram([] { RunError(2); }, report);
  std::ostringstream second;
  EXPECT_EQ(runtime.RunProgram([] {}, second), 0);
  EXPECT_EQ(second.str(), "");
  EXPECT_FALSE(runtime.error_pending);
}

}  // namespace
}  // namespace pc
