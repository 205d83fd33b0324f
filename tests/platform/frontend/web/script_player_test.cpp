// The keys= script on the page's real clock: the headless front end's rules
// for when a key arrives, but the end of the script hands the keyboard to the
// person at the page instead of pressing Ctrl-Break.
#include "platform/frontend/web/script_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontend/headless/headless.h"

namespace pc::web {
namespace {

// Player parses a key script and sends its text dumps into texts_ and its snap file names into
// snaps_, so tests can check when each output happened against the key presses.
class ScriptPlayerTest : public testing::Test {
 protected:
  ScriptPlayer Player(const char* text) {
    std::string error;
    auto script = ParseKeyScript(text, error);
    // EXPECT instead of ASSERT, because the helper must return a value: a parse failure is
    // reported with its message, and a player is still built.
    EXPECT_NE(script, nullptr) << error;
    ScriptOutputs outputs;
    // The lambdas capture `this`, so a player must not outlive the fixture.
    outputs.text = [this](const std::string& t) { texts_.push_back(t); };
    outputs.snap = [this](const Machine&, const std::string& file) { snaps_.push_back(file); };
    return ScriptPlayer(script, outputs);
  }

  // Drains the keyboard buffer, so each check sees only the keys pressed since the last drain.
  std::vector<std::uint8_t> TakeAll() {
    std::vector<std::uint8_t> keys;
    while (machine_.keyboard.Available()) keys.push_back(machine_.keyboard.Take());
    return keys;
  }

  Machine machine_{Dos(Dos::DriveMap{}), DefaultHeapBytes(), nullptr};
  std::vector<std::string> texts_;
  std::vector<std::string> snaps_;
};

TEST_F(ScriptPlayerTest, PlainKey_PressedAtAWaitAfterTheOutputsBeforeIt) {
  ScriptPlayer player = Player("dump snap a/b.png F1 q");
  player.Start(machine_);
  ASSERT_TRUE(player.AtWait(machine_));
  // F1 is an extended key: a 0, then scan code 59.
  EXPECT_EQ(TakeAll(), (std::vector<std::uint8_t>{0, 59}));
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_NE(texts_[0].find("-- mode=text"), std::string::npos);
  EXPECT_EQ(snaps_, std::vector<std::string>{"a/b.png"});
  ASSERT_TRUE(player.AtWait(machine_));
  EXPECT_EQ(TakeAll(), std::vector<std::uint8_t>{'q'});
  EXPECT_TRUE(player.Done());
}

TEST_F(ScriptPlayerTest, TimedKey_ComesAtItsTimeAfterThePreviousPress) {
  ScriptPlayer player = Player("F1 +500 Esc");
  machine_.clock.now_ms = 1000;
  player.Start(machine_);
  ASSERT_TRUE(player.AtWait(machine_));
  TakeAll();
  machine_.clock.now_ms = 1200;
  // F1 was pressed at 1000 ms, so "+500" makes Esc due at 1000 + 500 = 1500, even though the clock
  // reads 1200.
  ASSERT_EQ(player.NextDueMs(), 1500u) << "due 500 ms after F1 was pressed";
  EXPECT_FALSE(player.AtWait(machine_)) << "a wait does not hurry a timed key";
  player.AtTick(machine_);
  EXPECT_FALSE(machine_.keyboard.Available());
  machine_.clock.now_ms = 1500;
  player.AtTick(machine_);
  EXPECT_EQ(TakeAll(), std::vector<std::uint8_t>{27});
  EXPECT_FALSE(player.NextDueMs().has_value());
}

TEST_F(ScriptPlayerTest, EndOfScript_HandsTheKeyboardOverWithoutCtrlBreak) {
  ScriptPlayer player = Player("F2 dump");
  player.Start(machine_);
  ASSERT_TRUE(player.AtWait(machine_));
  TakeAll();
  // After F2 no keys remain, so the wait presses nothing and returns false, but it still runs the
  // trailing dump.
  EXPECT_FALSE(player.AtWait(machine_));
  EXPECT_EQ(texts_.size(), 1u) << "the dump after the last key acts at the next wait";
  EXPECT_FALSE(player.AtWait(machine_));
  EXPECT_EQ(texts_.size(), 1u) << "and only once";
  EXPECT_FALSE(machine_.keyboard.CtrlBreakPending());
  EXPECT_FALSE(machine_.keyboard.Available());
}

TEST_F(ScriptPlayerTest, EmptyScript_PressesNothing) {
  // A null script with empty outputs must behave as a finished script from the start.
  ScriptPlayer player(nullptr, {});
  player.Start(machine_);
  EXPECT_TRUE(player.Done());
  EXPECT_FALSE(player.AtWait(machine_));
  player.AtTick(machine_);
  EXPECT_FALSE(machine_.keyboard.Available());
  EXPECT_FALSE(machine_.keyboard.CtrlBreakPending());
}

}  // namespace
}  // namespace pc::web
