// The machine's key, clock and display services, which it hands to its
// front end, and the run of a program on it.
#include "platform/machine/machine.h"

#include <iostream>
#include <utility>

#include "platform/frontend/headless/headless.h"

namespace pc {

Machine::Machine(Dos dos_, std::size_t heap_bytes, std::unique_ptr<FrontEnd> front_end_)
    : dos(std::move(dos_)), heap(heap_bytes), front_end(std::move(front_end_)) {
  // A machine always has a front end: without one it plays an empty script,
  // so the first wait for a key ends the program with Ctrl-Break.
  if (!front_end) front_end = MakeHeadlessFrontEnd(nullptr, std::cout);
}

Machine::~Machine() = default;

// When only Ctrl-Break is pending, ReadKey takes nothing and gives 3 (the
// character Ctrl-C makes), so that a caller that did not check the flag
// first still sees a break rather than blocking.
std::uint8_t Machine::ReadKey() {
  while (!keyboard.Available() && !keyboard.CtrlBreakPending()) {
    front_end->WaitForKey(*this);
  }
  if (keyboard.Available()) return keyboard.Take();
  return 3;
}

void Machine::WaitForKeyOrFiles() {
  while (!keyboard.Available() && !keyboard.CtrlBreakPending() && arrived_files.empty()) {
    front_end->WaitForKey(*this);
  }
}

bool Machine::KeyAvailable() {
  front_end->Poll(*this);
  return keyboard.Available() || keyboard.CtrlBreakPending();
}

void Machine::Delay(std::uint32_t delay_ms) { front_end->Delay(*this, delay_ms); }

void Machine::Present() { front_end->Present(*this); }

void Machine::Bell() { front_end->Bell(*this); }

void Machine::Caption(const std::string& caption) { front_end->Caption(*this, caption); }

namespace {

// Finishes the front end however the run ends, so that an interactive front
// end always gives the terminal back.
struct FinishOnExit {
  Machine& machine;
  ~FinishOnExit() { machine.front_end->Finish(machine); }
};

}  // namespace

int RunOnMachine(Machine& machine, const std::function<void()>& program) {
  machine.front_end->Start(machine);
  const FinishOnExit finish{machine};
  return machine.runtime.RunProgram(program, std::cout);
}

}  // namespace pc
