// The machine's calls into its front end, seen through a recording fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace pc {
namespace {

using ::testing::ElementsAre;

// Records each call; WaitForKey presses nothing for the first `idle_waits`
// calls (a spurious wake-up), then pushes 'k'.
class RecordingFrontEnd : public FrontEnd {
 public:
  // The fake keeps a reference to `calls`, so each test declares the vector before the machine;
  // locals are destroyed in reverse order, so the vector outlives the fake that writes to it.
  explicit RecordingFrontEnd(std::vector<std::string>& calls, int idle_waits = 0)
      : calls_(calls), idle_waits_(idle_waits) {}
  void Start(Machine&) override { calls_.push_back("start"); }
  void WaitForKey(Machine& machine) override {
    calls_.push_back("wait");
    // Post-decrement counts the idle calls: with idle_waits 2 the checks see 2, 1 and then 0, so
    // only the third wait pushes 'k'.
    if (idle_waits_-- <= 0) machine.keyboard.PushChar('k');
  }
  void Poll(Machine&) override { calls_.push_back("poll"); }
  void Delay(Machine&, std::uint32_t delay_ms) override {
    calls_.push_back("delay " + std::to_string(delay_ms));
  }
  void Present(Machine&) override { calls_.push_back("present"); }
  void Bell(Machine&) override { calls_.push_back("bell"); }
  void Finish(Machine&) override { calls_.push_back("finish"); }

 private:
  std::vector<std::string>& calls_;
  int idle_waits_ = 0;
};

// The machine takes ownership of the fake through its unique_ptr, and every call the fake sees
// lands in the caller's `calls`.
std::unique_ptr<Machine> MachineWith(std::vector<std::string>& calls, int idle_waits = 0) {
  return std::make_unique<Machine>(Dos(), 65536,
                                   std::make_unique<RecordingFrontEnd>(calls, idle_waits));
}

TEST(MachineTest, Services_GoThroughFrontEnd) {
  std::vector<std::string> calls;
  auto m = MachineWith(calls);
  m->Delay(250);
  m->Present();
  m->Bell();
  EXPECT_FALSE(m->KeyAvailable());
  // Each service reaches the front end once and in call order; KeyAvailable polls the front end,
  // which puts "poll" last.
  EXPECT_THAT(calls, ElementsAre("delay 250", "present", "bell", "poll"));
}

// A buffered key is returned without touching the front end; only when the buffer is empty does
// ReadKey call WaitForKey, which here pushes 'k'.
TEST(MachineTest, ReadKey_WaitsOnlyWhenBufferEmpty) {
  std::vector<std::string> calls;
  auto m = MachineWith(calls);
  m->keyboard.PushChar('a');
  EXPECT_EQ(m->ReadKey(), 'a');
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(m->ReadKey(), 'k');
  EXPECT_THAT(calls, ElementsAre("wait"));
}

// ReadKey keeps waiting while a wake-up leaves the buffer empty: two idle waits and then the one
// that pushes 'k' make three.
TEST(MachineTest, ReadKey_WaitsAgainAfterSpuriousWakeUp) {
  std::vector<std::string> calls;
  auto m = MachineWith(calls, 2);
  EXPECT_EQ(m->ReadKey(), 'k');
  EXPECT_THAT(calls, ElementsAre("wait", "wait", "wait"));
}

TEST(MachineTest, ReadKey_PendingCtrlBreakGivesCtrlCWithoutWaiting) {
  std::vector<std::string> calls;
  auto m = MachineWith(calls);
  m->keyboard.PressCtrlBreak();
  EXPECT_EQ(m->ReadKey(), 3);
  EXPECT_TRUE(calls.empty());
  // Reading the Ctrl-C does not clear the pending break; taking it is left to the program.
  EXPECT_TRUE(m->keyboard.CtrlBreakPending());
}

TEST(MachineTest, KeyAvailable_TrueForPendingCtrlBreak) {
  std::vector<std::string> calls;
  auto m = MachineWith(calls);
  m->keyboard.PressCtrlBreak();
  EXPECT_TRUE(m->KeyAvailable());
}

// The exit code is Halt's argument or the run-time error number, or 0 when the body returns; Start
// and Finish bracket the program in all three cases.
TEST(MachineTest, RunOnMachine_FrontEndStartsBeforeAndFinishesAfterProgram) {
  struct Case {
    const char* name;
    std::function<void()> body;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"returns", [] {}, 0},
      {"halts", [] { Halt(4); }, 4},
      {"run-time error", [] { RunError(error::kDiskReadError); }, error::kDiskReadError},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    auto m = MachineWith(calls);
    const int code = RunOnMachine(*m, [&] {
      calls.push_back("program");
      c.body();
    });
    EXPECT_EQ(code, c.exit_code) << c.name;
    EXPECT_THAT(calls, ElementsAre("start", "program", "finish")) << c.name;
  }
}

// With no front end the machine acts like a script that has run out: ReadKey gives 3 and leaves a
// Ctrl-Break pending.
TEST(MachineTest, NoFrontEnd_PlaysEmptyScript) {
  Machine m(Dos(), 65536, nullptr);
  EXPECT_EQ(m.ReadKey(), 3);
  EXPECT_TRUE(m.keyboard.CtrlBreakPending());
}

}  // namespace
}  // namespace pc
