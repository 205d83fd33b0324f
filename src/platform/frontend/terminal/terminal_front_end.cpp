// The terminal front end: keys in, screen and pictures out, on a real clock.
#include "platform/frontend/terminal/terminal_front_end.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/frontend/terminal/picture_painter.h"
#include "platform/frontend/terminal/terminal.h"
#include "platform/machine/machine.h"

namespace pc::terminal {
namespace {

// Plain colours, cursor shown, and the shell's prompt on the line under the
// PC screen (a line feed scrolls when the terminal has just 25 rows).
constexpr std::string_view kFarewell = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
// The PC's border and a picture's surroundings are black; text written on
// them is light grey, as the PC's own default.
constexpr std::uint8_t kBorderAttribute = 0x07;

bool SameFrame(const Frame& a, const Frame& b) {
  return a.width == b.width && a.height == b.height && a.aspect_x == b.aspect_x && a.aspect_y == b.aspect_y &&
         a.rgb == b.rgb;
}

bool BlankRow(const TextScreen& screen, int row) {
  for (int column = 0; column < kTextColumns; ++column) {
    if (screen.At(column, row).character != ' ' && screen.At(column, row).character != 0) return false;
  }
  return true;
}

}  // namespace

std::string TooSmallMessage(int columns, int rows) {
  return "The PC screen needs a terminal of at least 80 x 25 characters; this one is " + std::to_string(columns) +
         " x " + std::to_string(rows) + ". Please enlarge it.";
}

std::vector<std::string> WrapWords(std::string_view text, int width) {
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end;
    while (word.size() > limit) {  // a word wider than a line is cut
      if (!line.empty()) lines.push_back(std::exchange(line, std::string()));
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > limit)
      lines.push_back(std::exchange(line, std::string()));
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TerminalSession::TerminalSession(std::unique_ptr<TerminalPort> port, TerminalOptions options)
    : port_(std::move(port)),
      options_(std::move(options)),
      decoder_(options_.term.empty() ? nullptr : options_.term.c_str()),
      painter_(options_.colours) {}

std::string TerminalSession::ClearToBorder() const {
  return AttributeSgr(kBorderAttribute, options_.colours) + "\x1b[H\x1b[2J";
}

bool TerminalSession::TooSmall() const {
  return size_.columns < kTextColumns || size_.rows < kTextRows;
}

void TerminalSession::Start(PcParts machine) {
  started_ = true;
  port_->Open(kFarewell);
  start_ms_ = port_->NowMs();
  Tick(machine);
  size_ = port_->Size();
  if (options_.ask_for_sixels) AskForSixels(machine);
  port_->Write(ClearToBorder());
  painter_.Invalidate();
  dirty_ = true;
  Sync(machine);
}

void TerminalSession::AskForSixels(PcParts machine) {
  // The graphics attributes query (the largest sixel image), then Primary
  // Device Attributes, whose reply lists 4 when sixels are supported.
  // Terminals answer in order and every one answers the second, so once its
  // answer is in, an answer to the first has come or never will.
  port_->Write("\x1b[?2;1;0S\x1b[c");
  const std::uint64_t deadline = port_->NowMs() + static_cast<std::uint64_t>(options_.sixel_reply_wait_ms);
  for (;;) {
    if (auto sixel = decoder_.TakeSixelReply()) {
      if (*sixel) options_.protocol = PictureProtocol::kSixels;
      if (auto limit = decoder_.TakeSixelLimit()) options_.sixel_limit = *limit;
      return;
    }
    const std::uint64_t now = port_->NowMs();
    if (now >= deadline) return;
    std::string bytes;
    if (!port_->Read(static_cast<int>(deadline - now), bytes)) return;
    Ingest(machine, bytes);
  }
}

void TerminalSession::Tick(PcParts machine) { machine.clock.now_ms = port_->NowMs() - start_ms_; }

void TerminalSession::TakeKeys(PcParts machine, bool force) {
  PcKey key;
  for (;;) {
    KeyDecoder::Status status = decoder_.Next(key, force);
    if (status == KeyDecoder::Status::kKey) {
      // While the screen cannot be shown, keys wait as typed-ahead keys:
      // nothing is done unseen. Ctrl-Break still stops the program.
      if (TooSmall() && key.kind != PcKey::Kind::kCtrlBreak) {
        held_keys_.push_back(key);
      } else {
        Deliver(key, machine.keyboard);
      }
      esc_since_ms_.reset();
      continue;
    }
    if (status == KeyDecoder::Status::kIncomplete) {
      if (!esc_since_ms_) esc_since_ms_ = machine.clock.now_ms;
    } else {
      esc_since_ms_.reset();
    }
    return;
  }
}

void TerminalSession::Ingest(PcParts machine, const std::string& bytes) {
  Tick(machine);
  if (!bytes.empty()) {
    decoder_.Feed(bytes);
    TakeKeys(machine, false);
  }
  if (esc_since_ms_ && machine.clock.now_ms - *esc_since_ms_ >= static_cast<std::uint64_t>(kEscWaitMs)) {
    TakeKeys(machine, true);
    esc_since_ms_.reset();
  }
  // A late answer to the sixel query still switches pictures to sixels.
  if (auto sixel = decoder_.TakeSixelReply(); sixel && *sixel && options_.protocol == PictureProtocol::kSymbols) {
    options_.protocol = PictureProtocol::kSixels;
    shown_frame_ = Frame{};
    dirty_ = true;
  }
  if (auto limit = decoder_.TakeSixelLimit(); limit && *limit != options_.sixel_limit) {
    options_.sixel_limit = *limit;
    shown_frame_ = Frame{};
    dirty_ = true;
  }
  if (port_->TakeResized()) resize_pending_ = true;
}

int TerminalSession::EscWaitLeftMs(PcParts machine) const {
  if (!esc_since_ms_) return -1;
  const std::uint64_t waited = machine.clock.now_ms - *esc_since_ms_;
  return waited >= static_cast<std::uint64_t>(kEscWaitMs) ? 0 : kEscWaitMs - static_cast<int>(waited);
}

void TerminalSession::WaitForKey(PcParts machine) {
  for (;;) {
    Sync(machine);
    if (machine.keyboard.CtrlBreakPending()) return;
    if (machine.keyboard.Available() && !TooSmall()) return;
    std::string bytes;
    if (!port_->Read(EscWaitLeftMs(machine), bytes)) {
      // The terminal is gone: no key will ever come, so end the program.
      machine.keyboard.PressCtrlBreak();
      return;
    }
    Ingest(machine, bytes);
  }
}

void TerminalSession::Poll(PcParts machine) {
  std::string bytes;
  if (!port_->Read(0, bytes)) machine.keyboard.PressCtrlBreak();
  Ingest(machine, bytes);
  Sync(machine);
}

void TerminalSession::Delay(PcParts machine, std::uint32_t delay_ms) {
  Tick(machine);
  const std::uint64_t deadline = machine.clock.now_ms + delay_ms;
  Sync(machine);
  while (machine.clock.now_ms < deadline) {
    int wait_ms = static_cast<int>(deadline - machine.clock.now_ms);
    const int esc_left = EscWaitLeftMs(machine);
    if (esc_left >= 0) wait_ms = std::min(wait_ms, esc_left);
    std::string bytes;
    if (!port_->Read(wait_ms, bytes)) {
      machine.keyboard.PressCtrlBreak();
      return;
    }
    Ingest(machine, bytes);
    if (resize_pending_) Sync(machine);
  }
}

void TerminalSession::Bell() { port_->Write("\a"); }

void TerminalSession::Finish(PcParts machine) {
  if (finished_) return;
  finished_ = true;
  if (!started_) return;
  Tick(machine);
  dirty_ = true;
  // Whatever mode the program left, the terminal keeps the text screen, as
  // DOS did after the program's last words.
  Sync(machine, true);
  port_->Close();
}

void TerminalSession::Sync(PcParts machine, bool force_text) {
  if (port_->TakeResized()) resize_pending_ = true;
  std::string out;
  if (resize_pending_) {
    resize_pending_ = false;
    size_ = port_->Size();
    out += ClearToBorder();
    painter_.Invalidate();
    shown_frame_ = Frame{};
    too_small_shown_ = false;
    dirty_ = true;
  }
  if (TooSmall()) {
    if (!too_small_shown_) {
      if (picture_shown_ && options_.protocol == PictureProtocol::kKitty) out += kKittyDeleteAll;
      out += ClearToBorder();
      const std::vector<std::string> lines =
          WrapWords(TooSmallMessage(size_.columns, size_.rows), size_.columns);
      for (std::size_t i = 0;
           i < lines.size() && i < static_cast<std::size_t>(std::max(size_.rows, 1)); ++i) {
        out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
      }
      too_small_shown_ = true;
      picture_shown_ = false;
      shown_frame_ = Frame{};
      painter_.Invalidate();
    }
    port_->Write(out);
    return;
  }
  if (too_small_shown_) {
    too_small_shown_ = false;
    out += ClearToBorder();
    dirty_ = true;
  }
  for (const PcKey& key : held_keys_) Deliver(key, machine.keyboard);
  held_keys_.clear();
  if (dirty_) {
    dirty_ = false;
    if (force_text || machine.adapter.mode() == VideoMode::kText) {
      DrawText(machine, out);
    } else {
      DrawGraphics(machine, out);
    }
  }
  if (!out.empty()) port_->Write(out);
}

void TerminalSession::DrawText(PcParts machine, std::string& out) {
  if (picture_shown_) {
    // Leaving graphics: the picture goes, the text page comes back whole.
    if (options_.protocol == PictureProtocol::kKitty) out += kKittyDeleteAll;
    out += ClearToBorder();
    picture_shown_ = false;
    shown_frame_ = Frame{};
    console_line_.clear();
    painter_.Invalidate();
  }
  painter_.Paint(machine.screen, out);
}

void TerminalSession::NoteConsoleText(const TextScreen& screen) {
  // The program writes its messages to the text page while a picture is
  // shown; the lowest row that changed and holds text is the latest line.
  int latest = -1;
  for (int row = 0; row < kTextRows; ++row) {
    bool changed = false;
    for (int column = 0; column < kTextColumns && !changed; ++column) {
      const Cell& now = screen.At(column, row);
      const Cell& seen = console_seen_[static_cast<std::size_t>(row * kTextColumns + column)];
      changed = now.character != seen.character || now.attribute != seen.attribute;
    }
    if (changed && !BlankRow(screen, row)) latest = row;
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      console_seen_[static_cast<std::size_t>(row * kTextColumns + column)] = screen.At(column, row);
    }
  }
  if (latest >= 0) console_line_ = screen.RowText(latest);
}

void TerminalSession::DrawGraphics(PcParts machine, std::string& out) {
  if (!picture_shown_) {
    out += "\x1b[?25l";
    out += ClearToBorder();
    picture_shown_ = true;
    console_line_.clear();
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) {
        console_seen_[static_cast<std::size_t>(row * kTextColumns + column)] = machine.screen.At(column, row);
      }
    }
    painter_.Invalidate();  // the picture covers the text
  } else {
    NoteConsoleText(machine.screen);
  }
  Frame frame = machine.adapter.Render();
  if (!SameFrame(frame, shown_frame_)) {
    PictureArea area;
    area.columns = size_.columns;
    area.rows = std::max(size_.rows - 1, 1);  // the last row is for the program's messages
    if (size_.width_px > 0 && size_.height_px > 0) {
      area.cell_width_px = std::max(size_.width_px / size_.columns, 1);
      area.cell_height_px = std::max(size_.height_px / size_.rows, 1);
    }
    if (options_.protocol == PictureProtocol::kSixels) {
      area.max_width_px = options_.sixel_limit.width_px;
      area.max_height_px = options_.sixel_limit.height_px;
    }
    if (options_.protocol == PictureProtocol::kKitty) out += kKittyDeleteAll;
    out += DrawPicture(frame, options_.protocol, area, options_.colours);
    shown_frame_ = std::move(frame);
  }
  out += "\x1b[" + std::to_string(size_.rows) + ";1H" +
         AttributeSgr(kBorderAttribute, options_.colours) + "\x1b[2K";
  out += console_line_.substr(0, static_cast<std::size_t>(size_.columns - 1));
}

namespace {
PcParts Parts(Machine& machine) { return PcParts{machine.screen, machine.keyboard, machine.clock, machine.adapter}; }
}  // namespace

void TerminalFrontEnd::Start(Machine& machine) { session_.Start(Parts(machine)); }
void TerminalFrontEnd::WaitForKey(Machine& machine) { session_.WaitForKey(Parts(machine)); }
void TerminalFrontEnd::Poll(Machine& machine) { session_.Poll(Parts(machine)); }
void TerminalFrontEnd::Delay(Machine& machine, std::uint32_t delay_ms) { session_.Delay(Parts(machine), delay_ms); }
void TerminalFrontEnd::Finish(Machine& machine) { session_.Finish(Parts(machine)); }

}  // namespace pc::terminal

namespace pc {

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  return std::make_unique<terminal::TerminalFrontEnd>(
      terminal::MakePosixTerminalPort(),
      terminal::OptionsFromEnvironment([](const char* name) { return std::getenv(name); }));
}

}  // namespace pc
