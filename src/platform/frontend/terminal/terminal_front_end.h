// The terminal front end over any TerminalPort (the real terminal, or a fake
// in tests).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/frontend/frontend.h"
#include "platform/frontend/terminal/capabilities.h"
#include "platform/frontend/terminal/key_decoder.h"
#include "platform/frontend/terminal/screen_painter.h"
#include "platform/frontend/terminal/terminal_port.h"
#include "platform/pc/pc.h"

namespace pc::terminal {

// Written when the terminal is smaller than the PC screen.
std::string TooSmallMessage(int columns, int rows);
// `text` in lines of at most `width` characters, broken between words (a
// word wider than a line is cut).
std::vector<std::string> WrapWords(std::string_view text, int width);

// The parts of the PC a front end works on.
struct PcParts {
  TextScreen& screen;
  Keyboard& keyboard;
  Clock& clock;
  const Adapter& adapter;
};

// The terminal session behind the front end, on PC parts alone so that it
// can be tested without a whole machine. Methods mirror FrontEnd's.
class TerminalSession {
 public:
  TerminalSession(std::unique_ptr<TerminalPort> port, TerminalOptions options);

  void Start(PcParts machine);
  void WaitForKey(PcParts machine);
  void Poll(PcParts machine);
  void Delay(PcParts machine, std::uint32_t delay_ms);
  void Present() { dirty_ = true; }
  void Bell();
  void Finish(PcParts machine);

  // The protocol pictures are drawn with (after the sixel query).
  PictureProtocol protocol() const { return options_.protocol; }

 private:
  void Tick(PcParts machine);
  void Ingest(PcParts machine, const std::string& bytes);
  void TakeKeys(PcParts machine, bool force);
  int EscWaitLeftMs(PcParts machine) const;
  void Sync(PcParts machine, bool force_text = false);
  void DrawText(PcParts machine, std::string& out);
  void DrawGraphics(PcParts machine, std::string& out);
  void NoteConsoleText(const TextScreen& screen);
  void AskForSixels(PcParts machine);
  // Output that clears the whole terminal to the PC's black border.
  std::string ClearToBorder() const;
  bool TooSmall() const;

  std::unique_ptr<TerminalPort> port_;
  TerminalOptions options_;
  KeyDecoder decoder_;
  ScreenPainter painter_;
  TerminalSize size_;
  std::uint64_t start_ms_ = 0;
  std::optional<std::uint64_t> esc_since_ms_;  // a lone Esc waits since then
  bool dirty_ = true;          // Present came since the last drawing
  bool resize_pending_ = false;
  bool too_small_shown_ = false;
  bool picture_shown_ = false;
  bool finished_ = false;
  bool started_ = false;
  Frame shown_frame_;
  std::array<Cell, kTextColumns * kTextRows> console_seen_{};  // text page as last seen in graphics
  std::string console_line_;  // program text shown under the picture
  std::deque<PcKey> held_keys_;  // typed while the terminal was too small
};

// The FrontEnd over a session.
class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd(std::unique_ptr<TerminalPort> port, TerminalOptions options)
      : session_(std::move(port), std::move(options)) {}

  void Start(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void Poll(Machine& machine) override;
  void Delay(Machine& machine, std::uint32_t delay_ms) override;
  void Present(Machine&) override { session_.Present(); }
  void Bell(Machine&) override { session_.Bell(); }
  void Finish(Machine& machine) override;

 private:
  TerminalSession session_;
};

}  // namespace pc::terminal
