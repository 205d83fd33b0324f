// A key script played on the real clock, for the page's keys= parameter: the
// headless front end's arrival rules, except that the end of the script hands
// the keyboard to the person at the page instead of pressing Ctrl-Break.
//
//   ScriptPlayer player(script, outputs);
//   player.AtWait(machine);   // the program waits for a key, buffer empty
//   player.AtTick(machine);   // a poll or a delay: timed keys that are due
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/frontend/headless/key_script.h"
#include "platform/machine/machine.h"

namespace pc::web {

// Where a script's output steps go.
struct ScriptOutputs {
  // `dump` and `colours`: the text, as the headless front end writes it.
  std::function<void(const std::string& text)> text;
  // `snap FILE`: the graphics frame of `machine`, saved under FILE's base name.
  std::function<void(const Machine& machine, const std::string& file)> snap;
};

class ScriptPlayer {
 public:
  ScriptPlayer(std::shared_ptr<const KeyScript> script, ScriptOutputs outputs);

  // The clock time of the start: the first timed key counts from here.
  void Start(const Machine& machine);
  // The program waits for a key with an empty buffer: runs the outputs before
  // the next key and presses it when it is a plain one. True when a key was
  // pressed.
  bool AtWait(Machine& machine);
  // Presses every timed key due by the machine's clock (outputs first).
  void AtTick(Machine& machine);
  // Clock time at which the next timed key is due, if a timed key is next.
  std::optional<std::uint64_t> NextDueMs() const;
  // Whether every step has been played.
  bool Done() const { return next_ >= script_->steps.size(); }

 private:
  std::size_t NextKeyStep() const;
  void Press(Machine& machine, std::size_t key_step);
  void RunOutputsBefore(const Machine& machine, std::size_t end);

  std::shared_ptr<const KeyScript> script_;
  ScriptOutputs outputs_;
  std::size_t next_ = 0;
  std::uint64_t last_press_ms_ = 0;
};

}  // namespace pc::web
