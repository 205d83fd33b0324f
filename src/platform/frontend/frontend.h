// A front end presents the PC to a person or a script: it shows the text
// screen and the current frame, delivers keys, keeps the clock and sounds
// the bell. Nothing above the platform knows which one is in use.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

struct Machine;

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Called once before the program starts.
  virtual void Start(Machine& machine) = 0;
  // The program waits for a key and the keyboard buffer is empty: returns
  // once a key is in the buffer or Ctrl-Break was pressed, or as soon as
  // files arrive in machine.arrived_files (a window they were dropped on).
  virtual void WaitForKey(Machine& machine) = 0;
  // A key-available test: lets due keys arrive; costs clock time.
  virtual void Poll(Machine& machine) = 0;
  // Waits `delay_ms` of clock time, letting keys arrive meanwhile.
  virtual void Delay(Machine& machine, std::uint32_t delay_ms) = 0;
  // The screen, the mode or the video memory may have changed.
  virtual void Present(Machine& machine) = 0;
  // Character 7 was written.
  virtual void Bell(Machine& machine) = 0;
  // What the screen shows now, in a few words for a person ("VGA.PIC (F3)",
  // "Help"): a window puts it in its title; the others need not show it.
  virtual void Caption(Machine&, const std::string&) {}
  // The program has ended (any path): last output, terminal restored.
  virtual void Finish(Machine& machine) = 0;
};

}  // namespace pc
