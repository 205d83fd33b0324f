// Windows for in-process tests: SDL's offscreen video driver, so nothing
// needs a desktop, with the renderer the front end uses by default.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/window/font_file.h"
#include "platform/frontend/window/sdl_display.h"
#include "platform/frontend/window/window_front_end.h"
#include "platform/machine/machine.h"

namespace pc::window {

inline std::unique_ptr<SdlDisplay> OpenTestDisplay(Size size) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  DisplayOptions options;
  options.title = "test";
  options.size = size;
  options.hidden = true;
  std::string error;
  auto display = SdlDisplay::Open(options, error);
  EXPECT_NE(display, nullptr) << error;
  return display;
}

inline const raster::PcFont& TestFont() {
  static const raster::PcFont font = [] {
    std::string error;
    auto loaded = LoadPsfFont(kDefaultFontPath, error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded.value_or(raster::PcFont{});
  }();
  return font;
}

// A machine over `c_drive` whose front end is a hidden window of `size`
// that keeps what it last drew; `out` receives the front end's output.
struct WindowRig {
  std::ostringstream out;
  std::unique_ptr<Machine> machine;
  WindowFrontEnd* front_end = nullptr;

  WindowRig(Size size, const std::string& c_drive = "/tmp", WindowOptions options = {}) {
    machine = MakeHeadlessMachine("", out, c_drive);
    auto display = OpenTestDisplay(size);
    if (!display) return;
    options.keep_last_drawn = true;
    auto window = std::make_unique<WindowFrontEnd>(std::move(display), TestFont(), options, out);
    front_end = window.get();
    machine->front_end = std::move(window);
  }
  bool ok() const { return front_end != nullptr; }
};

// A wait for a key that a pushed text event ends: the window draws what
// changed before it waits (a poll may leave that for later).
inline void WaitThroughAKey(Machine& machine) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.text[0] = 'k';
  SDL_PushEvent(&event);
  EXPECT_EQ(machine.ReadKey(), 'k');
}

inline std::array<std::uint8_t, 3> PixelAt(const Frame& frame, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 3;
  return {frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
}

inline void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

inline SDL_Event KeyDownEvent(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  return event;
}

inline SDL_Event TextEvent(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  return event;
}

// Forwards to the window; at each wait for a key, pushes the next step's
// keys as the desktop would send them, and once the window has drawn the
// screen of that wait (before the keys act), runs the step's check.
class ScriptedWindow final : public FrontEnd {
 public:
  struct Step {
    std::vector<SDL_Event> keys;
    std::function<void(Machine&, WindowFrontEnd&)> check;
  };
  ScriptedWindow(std::unique_ptr<FrontEnd> inner, std::vector<Step> steps)
      : inner_(std::move(inner)), steps_(std::move(steps)) {}
  void Start(Machine& m) override { inner_->Start(m); }
  void WaitForKey(Machine& m) override {
    if (next_ >= steps_.size()) {
      inner_->WaitForKey(m);
      return;
    }
    const Step& step = steps_[next_++];
    for (SDL_Event event : step.keys) Push(event);
    // Draws what is on the PC's screen, then takes the keys.
    inner_->WaitForKey(m);
    step.check(m, static_cast<WindowFrontEnd&>(*inner_));
  }
  void Poll(Machine& m) override { inner_->Poll(m); }
  void Delay(Machine& m, std::uint32_t delay_ms) override { inner_->Delay(m, delay_ms); }
  void Present(Machine& m) override { inner_->Present(m); }
  void Bell(Machine& m) override { inner_->Bell(m); }
  void Caption(Machine& m, const std::string& caption) override { inner_->Caption(m, caption); }
  void Finish(Machine& m) override { inner_->Finish(m); }
  std::size_t steps_run() const { return next_; }

 private:
  std::unique_ptr<FrontEnd> inner_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace pc::window
