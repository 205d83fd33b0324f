// Playing a key script on the real clock.
#include "platform/frontend/web/script_player.h"

#include <utility>

#include "platform/frontend/headless/screen_output.h"

namespace pc::web {
namespace {

// Marks that no key step remains; the largest size_t never equals a real step index.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

// A null script becomes an empty one, so `script_` is never null and Done() is true at once.
ScriptPlayer::ScriptPlayer(std::shared_ptr<const KeyScript> script, ScriptOutputs outputs)
    : script_(script ? std::move(script) : std::make_shared<const KeyScript>()),
      outputs_(std::move(outputs)) {}

void ScriptPlayer::Start(const Machine& machine) { last_press_ms_ = machine.clock.now_ms; }

std::size_t ScriptPlayer::NextKeyStep() const {
  for (std::size_t i = next_; i < script_->steps.size(); ++i) {
    if (script_->steps[i].kind == ScriptStep::Kind::kKeys) return i;
  }
  return kNone;
}

// A timed key counts from the last press (or Start). Example: last press at 1000 ms with a delay
// of 250 gives 1250.
std::optional<std::uint64_t> ScriptPlayer::NextDueMs() const {
  const std::size_t key_step = NextKeyStep();
  if (key_step == kNone || !script_->steps[key_step].timed) return std::nullopt;
  return last_press_ms_ + script_->steps[key_step].delay_ms;
}

bool ScriptPlayer::AtWait(Machine& machine) {
  const std::size_t key_step = NextKeyStep();
  if (key_step == kNone) {
    // Outputs after the last key act once the program waits again.
    RunOutputsBefore(machine, script_->steps.size());
    return false;
  }
  // A timed key is pressed only once due; the return reports whether the buffer now holds input.
  if (script_->steps[key_step].timed) {
    AtTick(machine);
    return machine.keyboard.Available() || machine.keyboard.CtrlBreakPending();
  }
  Press(machine, key_step);
  return true;
}

void ScriptPlayer::AtTick(Machine& machine) {
  // Several overdue keys can go in one call. Each press resets `last_press_ms_` to now, so with
  // presses at 1000 ms and delays of 250 and 250, a tick at 2000 presses one key and the next is
  // due at 2250.
  for (;;) {
    const std::optional<std::uint64_t> due = NextDueMs();
    if (!due || *due > machine.clock.now_ms) return;
    Press(machine, NextKeyStep());
  }
}

void ScriptPlayer::Press(Machine& machine, std::size_t key_step) {
  // Output steps before this key run first, so a dump shows the screen before the key arrives.
  RunOutputsBefore(machine, key_step);
  for (const ScriptKey& key : script_->steps[key_step].keys) {
    PressScriptKey(key, machine.keyboard);
  }
  last_press_ms_ = machine.clock.now_ms;
  next_ = key_step + 1;
}

void ScriptPlayer::RunOutputsBefore(const Machine& machine, std::size_t end) {
  // Stops at `end` so that a key step at `end` stays for Press to take.
  for (; next_ < end; ++next_) {
    const ScriptStep& step = script_->steps[next_];
    switch (step.kind) {
      case ScriptStep::Kind::kDump:
        if (outputs_.text) outputs_.text(DumpText(machine));
        break;
      case ScriptStep::Kind::kColours:
        if (outputs_.text) outputs_.text(ColoursText(machine));
        break;
      case ScriptStep::Kind::kSnap:
        if (outputs_.snap) outputs_.snap(machine, step.file);
        break;
      case ScriptStep::Kind::kKeys:
        break;
    }
  }
}

}  // namespace pc::web
