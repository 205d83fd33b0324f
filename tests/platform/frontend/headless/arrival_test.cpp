// When the keys of a script arrive, on the virtual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "headless_test_support.h"

namespace pc::testing {
namespace {

using ArrivalTest = HeadlessTest;

// An untimed key is held back through a delay and through polls. Each poll advances the clock by
// kPollCostMs, so it reads 100 + 2 * kPollCostMs. The blocking read then takes 'a' without moving
// the clock again.
TEST_F(ArrivalTest, PlainKey_ArrivesOnlyWhenProgramWaits) {
  Machine& m = Start("a");
  m.Delay(100);
  EXPECT_FALSE(m.keyboard.Available()) << "a plain key must not arrive during a delay";
  EXPECT_FALSE(m.KeyAvailable()) << "a plain key must not arrive at a poll";
  EXPECT_FALSE(m.KeyAvailable());
  EXPECT_EQ(m.clock.now_ms, 100u + 2 * kPollCostMs);
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.clock.now_ms, 100u + 2 * kPollCostMs) << "waiting for a plain key costs no time";
}

// Only a plain key is left and the program never blocks, so the front end must stop it: a
// Ctrl-Break and a message in out_. Allowing one poll past kStuckPollLimit catches a front end
// that never stops the loop.
TEST_F(ArrivalTest, PollOnlyLoop_WithPlainKeyNextIsStoppedByCtrlBreak) {
  Machine& m = Start("q");
  std::uint64_t polls = 0;
  while (!m.KeyAvailable()) {
    ++polls;
    ASSERT_LE(polls, kStuckPollLimit + 1) << "a loop that only polls was never stopped";
  }
  EXPECT_TRUE(m.keyboard.CtrlBreakPending());
  EXPECT_FALSE(m.keyboard.Available()) << "the plain key stays in the script";
  EXPECT_GE(polls, kStuckPollLimit) << "stopped too early";
  EXPECT_NE(out_.str().find("never waits for a key"), std::string::npos) << out_.str();
}

// The key is due 200000 ms ahead, so polling will reach it in the end. No break is raised, and the
// empty loop ends when polls bring the clock to the key's time.
TEST_F(ArrivalTest, PollOnlyLoop_WithTimedKeyNextIsLeftToRun) {
  Machine& m = Start("+200000 x");
  while (!m.KeyAvailable()) {
  }
  EXPECT_FALSE(m.keyboard.CtrlBreakPending()) << "a timed key will come: no reason to stop";
  EXPECT_EQ(m.ReadKey(), 'x');
}

// F1 is an extended key: the read gives 0, and the scan code 59 is already waiting in the buffer
// behind it.
TEST_F(ArrivalTest, PlainKeys_OneAtEachWait) {
  Machine& m = Start("a F1 b");
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_FALSE(m.keyboard.Available());
  EXPECT_EQ(m.ReadKey(), 0);
  EXPECT_TRUE(m.keyboard.Available()) << "the scan code follows the 0 at once";
  EXPECT_EQ(m.ReadKey(), 59);
  EXPECT_EQ(m.ReadKey(), 'b');
}

// The key is due at 50, and the poll that brings the clock to 50 returns true without being
// counted. So the counted polls number 50 / kPollCostMs - 1.
TEST_F(ArrivalTest, TimedKey_ReachedByPollLoopWithoutDelay) {
  Machine& m = Start("+50 x");
  int polls = 0;
  while (!m.KeyAvailable()) {
    ++polls;
    ASSERT_LT(polls, 1000) << "the timed key never arrived";
  }
  EXPECT_EQ(m.clock.now_ms, 50u);
  EXPECT_EQ(polls, static_cast<int>(50 / kPollCostMs) - 1);
  EXPECT_EQ(m.ReadKey(), 'x');
}

// The delay runs its full 100 ms. x (at 30) and y (at 60) arrive inside it. z's +100 counts from
// y's press at 60, so z is due at 160: a delay of 59 reaches 159, one more reaches 160.
TEST_F(ArrivalTest, TimedKey_ArrivesInsideDelayWhichRunsToItsEnd) {
  Machine& m = Start("+30 x +30 y +100 z");
  m.Delay(100);
  EXPECT_EQ(m.clock.now_ms, 100u);
  ASSERT_EQ(m.keyboard.Size(), 2u) << "x at 30 and y at 60 fall inside the delay, z at 160 not";
  EXPECT_EQ(m.ReadKey(), 'x');
  EXPECT_EQ(m.ReadKey(), 'y');
  m.Delay(59);
  EXPECT_FALSE(m.keyboard.Available()) << "z is due 100 ms after y was pressed at 60";
  m.Delay(1);
  EXPECT_TRUE(m.keyboard.Available());
  EXPECT_EQ(m.clock.now_ms, 160u);
}

// A blocking read of a timed key sets the clock to the key's due time: 20, then 20 + 20 = 40.
TEST_F(ArrivalTest, TimedKey_AtWaitClockJumpsToItsTime) {
  Machine& m = Start("+20 a +20 b");
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.clock.now_ms, 20u);
  EXPECT_EQ(m.ReadKey(), 'b');
  EXPECT_EQ(m.clock.now_ms, 40u);
}

// 'a' counts as pressed at 25, when the wait began, even though it was read at 35. So b is due at
// 25 + 40 = 65, not 35 + 40 = 75.
TEST_F(ArrivalTest, TimedKey_CountsFromPreviousPressNotFromItsRead) {
  Machine& m = Start("a +40 b");
  m.Delay(25);
  EXPECT_EQ(m.ReadKey(), 'a');  // pressed at 25, the moment of the wait
  m.Delay(10);                  // read late: the clock says 35
  while (!m.KeyAvailable()) {
    ASSERT_LT(m.clock.now_ms, 1000u);
  }
  EXPECT_EQ(m.clock.now_ms, 65u);
}

TEST_F(ArrivalTest, TimedKey_AlreadyDueArrivesAtNextPoll) {
  Machine& m = Start("+0 x");
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_EQ(m.ReadKey(), 'x');
}

// The first read takes 'a' and buffers the rest of the group: Alt-F10 as 0 then 113, and Enter as
// 13, three entries. The poll finds those, and 'c' is not released while any of them remain.
TEST_F(ArrivalTest, Group_TypedAheadTogether) {
  Machine& m = Start("[a Alt-F10 Enter] c");
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.keyboard.Size(), 3u) << "the rest of the group waits in the buffer";
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_EQ(m.keyboard.Size(), 3u) << "the next plain key waits until the buffer is empty";
  EXPECT_EQ(m.ReadKey(), 0);
  EXPECT_EQ(m.ReadKey(), 113);
  EXPECT_EQ(m.ReadKey(), 13);
  EXPECT_EQ(m.ReadKey(), 'c');
}

// A group behind a delay arrives whole at its time, all three keys at 10 ms and none at 9.
TEST_F(ArrivalTest, TimedGroup_ArrivesTogetherAtItsTime) {
  Machine& m = Start("+10 [y e s]");
  m.Delay(9);
  EXPECT_FALSE(m.keyboard.Available());
  m.Delay(1);
  EXPECT_EQ(m.keyboard.Size(), 3u);
}

TEST_F(ArrivalTest, VirtualClock_LongDelaysCostNoRealTime) {
  Machine& m = Start("+3600000 q");
  m.Delay(2'000'000);
  m.Delay(1'600'000);
  EXPECT_EQ(m.clock.now_ms, 3'600'000u);
  EXPECT_EQ(m.ReadKey(), 'q');
}

// With the script used up, every blocking read sets the break flag and returns 3. Taking the flag
// does not stop the next read from raising it again.
TEST_F(ArrivalTest, EndOfScript_WaitGetsCtrlBreakAgainAndAgain) {
  Machine& m = Start("a");
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_EQ(m.ReadKey(), 3) << "Ctrl-Break alone reads as Ctrl-C";
  EXPECT_TRUE(m.keyboard.CtrlBreakPending()) << "ReadKey leaves the flag for the console";
  EXPECT_TRUE(m.keyboard.TakeCtrlBreak());
  EXPECT_EQ(m.ReadKey(), 3) << "a program that ignored the break is broken again";
  EXPECT_TRUE(m.keyboard.CtrlBreakPending());
}

// An empty script makes the first poll report a key, yet only the break flag is set and the buffer
// stays empty.
TEST_F(ArrivalTest, EndOfScript_PollGetsCtrlBreak) {
  Machine& m = Start("");
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_TRUE(m.keyboard.CtrlBreakPending());
  EXPECT_FALSE(m.keyboard.Available());
}

// Typed-ahead keys are read before the end is noticed. The break comes only at the poll after b is
// read.
TEST_F(ArrivalTest, EndOfScript_TypedAheadKeysReadBeforeCtrlBreak) {
  Machine& m = Start("[a b]");
  EXPECT_EQ(m.ReadKey(), 'a');
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_FALSE(m.keyboard.CtrlBreakPending()) << "b is still waiting";
  EXPECT_EQ(m.ReadKey(), 'b');
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_TRUE(m.keyboard.CtrlBreakPending());
}

// A timed key still to come means the script has not ended, so none of the waiting polls raise a
// break.
TEST_F(ArrivalTest, EndOfScript_TimedKeyPendingIsNotTheEnd) {
  Machine& m = Start("+100 x");
  for (int i = 0; i < 99; ++i) ASSERT_FALSE(m.KeyAvailable());
  EXPECT_FALSE(m.keyboard.CtrlBreakPending());
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_EQ(m.ReadKey(), 'x');
}

// A Ctrl-Break step reads as 3 but puts nothing in the buffer. The flag must be taken before the
// next script key, 'a', is read.
TEST_F(ArrivalTest, ScriptCtrlBreak_SetsFlagWithoutKey) {
  Machine& m = Start("Ctrl-Break a");
  EXPECT_EQ(m.ReadKey(), 3);
  EXPECT_FALSE(m.keyboard.Available());
  EXPECT_TRUE(m.keyboard.TakeCtrlBreak());
  EXPECT_EQ(m.ReadKey(), 'a');
}

// A key pushed straight into the buffer is read ahead of a pending break, and the break flag is
// left set.
TEST_F(ArrivalTest, ReadKey_BufferedKeyComesBeforePendingCtrlBreak) {
  Machine& m = Start("");
  m.keyboard.PushChar('k');
  m.keyboard.PressCtrlBreak();
  EXPECT_EQ(m.ReadKey(), 'k');
  EXPECT_TRUE(m.keyboard.CtrlBreakPending());
}

// A key already in the buffer is read first, and the script's key follows it.
TEST_F(ArrivalTest, ReadKey_BufferedKeyIsNotReplacedByScript) {
  Machine& m = Start("a");
  m.keyboard.PushChar('k');
  EXPECT_EQ(m.ReadKey(), 'k');
  EXPECT_EQ(m.ReadKey(), 'a');
}

}  // namespace
}  // namespace pc::testing
