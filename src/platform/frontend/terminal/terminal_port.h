// The host terminal behind a small interface: raw mode, reads with a
// timeout, writes, size and resize, the clock. The real one works on
// standard input and output; tests use a fake with a virtual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc::terminal {

// The terminal's size in cells, and in pixels when it reports them (else 0).
struct TerminalSize {
  int columns = 80;
  int rows = 25;
  int width_px = 0;
  int height_px = 0;
};

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // Takes the terminal: raw input, Ctrl-C as a key, restorers installed for
  // exit and signals. `farewell` is written whenever the terminal is given
  // back, however the process ends. False when it is not a terminal.
  virtual bool Open(std::string_view farewell) = 0;
  // Writes the farewell and restores the terminal's modes; idempotent.
  virtual void Close() = 0;
  // Milliseconds on a steady clock.
  virtual std::uint64_t NowMs() = 0;
  // Waits up to `timeout_ms` (negative: without limit) for input or a
  // resize, appending what arrived to `bytes`. False when input has ended
  // (the terminal hung up).
  virtual bool Read(int timeout_ms, std::string& bytes) = 0;
  // Writes everything (unless the terminal is gone).
  virtual void Write(std::string_view bytes) = 0;
  virtual TerminalSize Size() = 0;
  // True once after each resize.
  virtual bool TakeResized() = 0;
};

// The process's own terminal (standard input and output).
std::unique_ptr<TerminalPort> MakePosixTerminalPort();

}  // namespace pc::terminal
