// The web front end: the program's waits become waits of the page's event
// loop, and what the program drew goes to the page's canvas.
//
// Waiting: the program's stack is set aside (ASYNCIFY) while the page waits
// for an input, a timeout or, when the program only polls, the next chance
// to run; the page's key handlers fill the inbox meanwhile. Drawing: a
// changed screen is drawn when the program waits, and while it only polls
// (a movie) at most once a screen refresh; the frame becomes ShownFrame()
// and the page puts it on its canvas at once (zorivan_show scales it).
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/frontend/web/script_player.h"
#include "platform/frontend/web/web.h"
#include "platform/frontend/raster/text_raster.h"
#include "platform/machine/machine.h"

namespace {

// The page's side (page.js sets Module.zorivanPage).
EM_JS(void, zv_paint, (int width, int height), { Module.zorivanPage.paint(width, height); });
EM_ASYNC_JS(void, zv_wait, (double timeout_ms, int for_key), {
  await new Promise(resolve => Module.zorivanPage.wait(timeout_ms, for_key != 0, resolve));
});
EM_JS(double, zv_now_ms, (), { return performance.now(); });
EM_JS(void, zv_bell, (), { Module.zorivanPage.bell(); });
EM_JS(void, zv_snap, (const char* name, const std::uint8_t* rgba, int width, int height), {
  Module.zorivanPage.snap(UTF8ToString(name), rgba, width, height);
});

}  // namespace

namespace pc::web {
namespace {

// The longest the program runs without handing the page a turn, so that
// keys and the page's buttons are taken while it only polls.
constexpr std::uint64_t kYieldEveryMs = 16;
// Pictures a second while the program only polls: the screen's refresh.
constexpr std::uint64_t kPresentIntervalMs = 16;

void ToRgba(const Frame& frame, std::vector<std::uint8_t>& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
  rgba.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba[i * 4] = frame.rgb[i * 3];
    rgba[i * 4 + 1] = frame.rgb[i * 3 + 1];
    rgba[i * 4 + 2] = frame.rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
}

Frame& Shown() {
  static Frame frame;
  return frame;
}

class WebFrontEnd final : public FrontEnd {
 public:
  WebFrontEnd(Inbox& inbox, const raster::PcFont& font, WebOptions options, std::ostream& out)
      : inbox_(inbox),
        font_(font),
        script_(std::move(options.script),
                ScriptOutputs{[this](const std::string& text) { Output(text); },
                              [this](const Machine& machine, const std::string& file) {
                                Snap(machine, file);
                              }}),
        out_(out) {}

  void Start(Machine& machine) override {
    start_ms_ = zv_now_ms();
    Tick(machine);
    script_.Start(machine);
    dirty_ = true;
    Draw(machine);
  }

  void WaitForKey(Machine& machine) override {
    for (;;) {
      Tick(machine);
      Take(machine);
      if (machine.keyboard.Available() || machine.keyboard.CtrlBreakPending()) return;
      if (script_.AtWait(machine)) return;
      Draw(machine);
      Wait(machine, NextWakeMs(machine), true);
    }
  }

  void Poll(Machine& machine) override {
    Tick(machine);
    Take(machine);
    script_.AtTick(machine);
    if (dirty_ && machine.clock.now_ms >= last_draw_ms_ + kPresentIntervalMs) Draw(machine);
    if (machine.clock.now_ms >= last_yield_ms_ + kYieldEveryMs) {
      Wait(machine, 0);
      Take(machine);
    }
  }

  void Delay(Machine& machine, std::uint32_t delay_ms) override {
    Tick(machine);
    const std::uint64_t deadline = machine.clock.now_ms + delay_ms;
    for (;;) {
      Take(machine);
      script_.AtTick(machine);
      Draw(machine);
      if (machine.clock.now_ms >= deadline) return;
      double wait_ms = static_cast<double>(deadline - machine.clock.now_ms);
      if (const double wake_ms = NextWakeMs(machine); wake_ms >= 0)
        wait_ms = std::min(wait_ms, wake_ms);
      Wait(machine, wait_ms);
    }
  }

  void Present(Machine&) override { dirty_ = true; }

  void Bell(Machine&) override { zv_bell(); }

  void Finish(Machine& machine) override {
    dirty_ = true;
    Draw(machine);
  }

 private:
  void Tick(Machine& machine) {
    const double elapsed = zv_now_ms() - start_ms_;
    machine.clock.now_ms = std::max<std::uint64_t>(machine.clock.now_ms,
                                                   static_cast<std::uint64_t>(std::max(elapsed, 0.0)));
  }

  // Hands the page a turn for at most `timeout_ms` (negative: until an
  // input); `for_key` when the program waits for a key with nothing pending.
  void Wait(Machine& machine, double timeout_ms, bool for_key = false) {
    zv_wait(timeout_ms, for_key ? 1 : 0);
    Tick(machine);
    last_yield_ms_ = machine.clock.now_ms;
  }

  // Moves what the page delivered into the BIOS buffer.
  void Take(Machine& machine) {
    if (inbox_.end_requested) machine.keyboard.PressCtrlBreak();
    while (!inbox_.keys.empty()) {
      raster::Deliver(inbox_.keys.front(), machine.keyboard);
      inbox_.keys.pop_front();
    }
  }

  bool CursorOn(const Machine& machine) const {
    return (machine.clock.now_ms / raster::kCursorBlinkMs) % 2 == 0;
  }

  bool TextCursorShown(const Machine& machine) const {
    return machine.adapter.mode() == VideoMode::kText && machine.screen.cursor_visible;
  }

  // Milliseconds until something is due on its own (the cursor's blink, a
  // timed key of the script); negative when nothing is.
  double NextWakeMs(const Machine& machine) const {
    double wake_ms = -1;
    const std::uint64_t now = machine.clock.now_ms;
    if (TextCursorShown(machine)) {
      wake_ms = static_cast<double>(raster::kCursorBlinkMs - now % raster::kCursorBlinkMs);
    }
    if (const auto due = script_.NextDueMs()) {
      const double due_ms = *due > now ? static_cast<double>(*due - now) : 0;
      wake_ms = wake_ms < 0 ? due_ms : std::min(wake_ms, due_ms);
    }
    return wake_ms;
  }

  // The screen as a frame; the text screen is drawn into the spare frame's
  // buffer (a blink or a key's answer needs no new one).
  Frame Render(const Machine& machine, bool cursor_on) {
    if (machine.adapter.mode() != VideoMode::kText) return machine.adapter.Render();
    Frame frame = std::move(spare_);
    raster::DrawTextScreen(machine.screen, font_, cursor_on, frame);
    return frame;
  }

  void Draw(Machine& machine) {
    const bool cursor_on = CursorOn(machine);
    const bool blink = TextCursorShown(machine) && cursor_on != shown_cursor_on_;
    if (!dirty_ && !blink) return;
    dirty_ = false;
    last_draw_ms_ = machine.clock.now_ms;
    shown_cursor_on_ = cursor_on;
    Frame frame = Render(machine, cursor_on);
    Frame& shown = Shown();
    // The canvas keeps the last run's picture until this run's first.
    if (painted_ && frame.width == shown.width && frame.height == shown.height &&
        frame.aspect_x == shown.aspect_x && frame.aspect_y == shown.aspect_y &&
        frame.rgb == shown.rgb) {
      spare_ = std::move(frame);
      return;
    }
    painted_ = true;
    std::swap(shown, frame);
    spare_ = std::move(frame);
    zv_paint(shown.width, shown.height);
  }

  void Output(const std::string& text) {
    out_ << text;
    out_.flush();
  }

  void Snap(const Machine& machine, const std::string& file) {
    const Frame frame = machine.adapter.Render();
    std::vector<std::uint8_t> rgba;
    ToRgba(frame, rgba);
    zv_snap(file.c_str(), rgba.data(), frame.width, frame.height);
  }

  Inbox& inbox_;
  const raster::PcFont& font_;
  ScriptPlayer script_;
  std::ostream& out_;
  double start_ms_ = 0;
  std::uint64_t last_draw_ms_ = 0;
  std::uint64_t last_yield_ms_ = 0;
  bool dirty_ = true;
  bool shown_cursor_on_ = false;
  bool painted_ = false;
  Frame spare_;  // a frame's buffer to draw the next text screen into
};

}  // namespace

const Frame& ShownFrame() { return Shown(); }

std::unique_ptr<FrontEnd> MakeWebFrontEnd(Inbox& inbox, const raster::PcFont& font,
                                          WebOptions options, std::ostream& out) {
  return std::make_unique<WebFrontEnd>(inbox, font, std::move(options), out);
}

}  // namespace pc::web
