// The headless front end: plays a key script on a virtual clock.
//
// Keys arrive by three rules. A plain key (or [group]) is pressed when the
// program waits for a key with an empty buffer. A timed key (+N) is pressed
// when the clock reaches N ms after the previous press, whatever the program
// is doing: at a poll (each costs kPollCostMs), inside a delay (which still
// runs to its end), or at a wait (the clock jumps to the key's time). Output
// steps act, in order, just before the key that follows them is pressed.
// Once the script is used up, every wait and every poll with an empty buffer
// presses Ctrl-Break, so that a script that forgets to quit still ends. A
// program that only polls can never get the plain key that comes next, so
// after the stuck-poll limit (kStuckPollLimit unless set) of polls in a row
// with such a key next, the script is stopped with a line that says why and
// Ctrl-Break, instead of spinning on for ever.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/headless/key_script.h"
#include "platform/frontend/headless/screen_output.h"

namespace pc {
namespace {

class HeadlessFrontEnd final : public FrontEnd {
 public:
  HeadlessFrontEnd(std::shared_ptr<const KeyScript> script, std::ostream& out,
                   HeadlessOptions options)
      : script_(script ? std::move(script) : std::make_shared<const KeyScript>()),
        out_(out),
        options_(std::move(options)) {}

  void Start(Machine& machine) override { last_press_ms_ = machine.clock.now_ms; }

  void WaitForKey(Machine& machine) override {
    polls_since_wait_ = 0;
    if (machine.keyboard.Available() || machine.keyboard.CtrlBreakPending()) return;
    const std::size_t key_step = NextKeyStep();
    if (key_step == kNone) {
      PressEndOfScript(machine);
      return;
    }
    const ScriptStep& step = script_->steps[key_step];
    if (step.timed) {
      machine.clock.now_ms = std::max(machine.clock.now_ms, DueMs(step));
    }
    Press(machine, key_step);
  }

  void Poll(Machine& machine) override {
    machine.clock.now_ms += kPollCostMs;
    PressDueKeys(machine, machine.clock.now_ms);
    if (++polls_since_wait_ > options_.stuck_poll_limit && !machine.keyboard.Available() &&
        !machine.keyboard.CtrlBreakPending() && NextKeyStep() != kNone &&
        !script_->steps[NextKeyStep()].timed) {
      out_ << "-- script: the program polls the keyboard but never waits for a key, so the next"
              " plain key cannot arrive (stop a loop with +N KEY); Ctrl-Break pressed\n";
      machine.keyboard.PressCtrlBreak();
      polls_since_wait_ = 0;
      return;
    }
    // Keys typed ahead are read before the end-of-script Ctrl-Break comes.
    if (NextKeyStep() == kNone && !machine.keyboard.Available() &&
        !machine.keyboard.CtrlBreakPending()) {
      PressEndOfScript(machine);
    }
  }

  void Delay(Machine& machine, std::uint32_t delay_ms) override {
    const std::uint64_t end_ms = machine.clock.now_ms + delay_ms;
    PressDueKeys(machine, end_ms);
    machine.clock.now_ms = std::max(machine.clock.now_ms, end_ms);
  }

  // The screen is written only on request; nothing to redraw.
  void Present(Machine&) override {}
  // There is no speaker; the bell is silent.
  void Bell(Machine&) override {}

  void Finish(Machine& machine) override {
    out_ << DumpText(machine);
    out_.flush();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Index of the next key step at or after next_, kNone at the end.
  std::size_t NextKeyStep() const {
    for (std::size_t i = next_; i < script_->steps.size(); ++i) {
      if (script_->steps[i].kind == ScriptStep::Kind::kKeys) return i;
    }
    return kNone;
  }

  std::uint64_t DueMs(const ScriptStep& step) const { return last_press_ms_ + step.delay_ms; }

  // Presses every timed key due by `limit_ms`, each at its own time.
  void PressDueKeys(Machine& machine, std::uint64_t limit_ms) {
    for (;;) {
      const std::size_t key_step = NextKeyStep();
      if (key_step == kNone || !script_->steps[key_step].timed) return;
      const std::uint64_t due_ms = DueMs(script_->steps[key_step]);
      if (due_ms > limit_ms) return;
      machine.clock.now_ms = std::max(machine.clock.now_ms, due_ms);
      Press(machine, key_step);
    }
  }

  // Runs the output steps before `key_step`, then presses its keys.
  void Press(Machine& machine, std::size_t key_step) {
    RunOutputsBefore(machine, key_step);
    for (const ScriptKey& key : script_->steps[key_step].keys) {
      PressScriptKey(key, machine.keyboard);
    }
    last_press_ms_ = machine.clock.now_ms;
    next_ = key_step + 1;
  }

  void PressEndOfScript(Machine& machine) {
    RunOutputsBefore(machine, script_->steps.size());
    machine.keyboard.PressCtrlBreak();
  }

  // Flushes what the steps wrote, and only then: most presses follow no
  // output step, and a flush costs a call into the C library each time
  // (through JavaScript, in WebAssembly).
  void RunOutputsBefore(Machine& machine, std::size_t end) {
    bool wrote = false;
    for (; next_ < end; ++next_) {
      const ScriptStep& step = script_->steps[next_];
      switch (step.kind) {
        case ScriptStep::Kind::kDump:
          out_ << DumpText(machine);
          wrote = true;
          break;
        case ScriptStep::Kind::kColours:
          out_ << ColoursText(machine);
          wrote = true;
          break;
        case ScriptStep::Kind::kSnap: {
          std::string error = "this build writes no PNG files";
          if (!options_.write_frame ||
              !options_.write_frame(machine.adapter.Render(), step.file, error)) {
            out_ << "-- snap " << step.file << ": " << error << "\n";
            wrote = true;
          }
          break;
        }
        case ScriptStep::Kind::kKeys:
          break;
      }
    }
    if (wrote) out_.flush();
  }

  std::shared_ptr<const KeyScript> script_;
  std::ostream& out_;
  HeadlessOptions options_;
  std::size_t next_ = 0;  // next step of the script to act
  std::uint64_t last_press_ms_ = 0;
  std::uint64_t polls_since_wait_ = 0;  // key-available tests since the last wait
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHeadlessFrontEnd(std::shared_ptr<const KeyScript> script,
                                               std::ostream& out, HeadlessOptions options) {
  return std::make_unique<HeadlessFrontEnd>(std::move(script), out, std::move(options));
}

}  // namespace pc
