// The desktop window through SDL2: one window, one renderer, one texture
// holding the PC's display, scaled into the window at the monitor's aspect:
// by nearest neighbour at whole-number scales, else sharply (a whole-number
// prescale in the texture, then linear filtering; raster::SharpScaling).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/adapter/adapter.h"
#include "platform/frontend/raster/geometry.h"
#include "platform/frontend/window/x11_host.h"

namespace pc::window {

using raster::Rect;
using raster::Size;

struct DisplayOptions {
  std::string title = "zorivan";  // the window's title
  Size size;                      // first size; zero: what StartWindowSize gives for the screen
  bool hidden = false;            // never shown (tests, benchmarks)
};

class SdlDisplay {
 public:
  // Opens SDL's video and a (hidden) window with its renderer; nothing, with
  // `error` naming the cause, when there is no display to open it on.
  static std::unique_ptr<SdlDisplay> Open(const DisplayOptions& options, std::string& error);
  ~SdlDisplay();
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Shows or hides the window (a hidden-only display stays hidden).
  void Show();
  void Hide();
  // Between a window and the whole screen.
  void ToggleFullScreen();
  // Flashes the window briefly (the bell).
  void Flash();
  // The window's title.
  void SetTitle(const std::string& title);

  // Draws `frame` letterboxed in black, scaled as raster::SharpScaling says,
  // and presents it. `changed` is the
  // part of the frame that differs from the frame drawn before (all of it
  // for a new frame, nothing for the same one again). With `read_back`, the
  // drawn window pixels are copied there (as a frame the size of the
  // window) before they are presented.
  void Draw(const Frame& frame, const Rect& changed, Frame* read_back = nullptr);

  // Waits for the next desktop event, like SDL_WaitEventTimeout
  // (`timeout_ms` -1: for ever): 1 with `event` filled, 0 when the time ran
  // out. On X11 it waits on the X connection itself (see x11_host.h).
  int WaitEvent(SDL_Event& event, int timeout_ms);

  // The renderer's output size in pixels.
  Size OutputSize() const;
  // Milliseconds between two refreshes of the screen the window is on.
  int RefreshMs() const;
  // The renderer SDL picked ("software", "opengl"...).
  std::string RendererName() const;
  std::uint32_t window_id() const { return window_id_; }

 private:
  SdlDisplay() = default;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<X11EventWait> x11_wait_;
  Size texture_size_;            // the prescaled picture's size
  bool texture_linear_ = false;  // the texture is filtered linearly into the window
  std::uint32_t window_id_ = 0;
  bool video_open_ = false;
  bool hidden_only_ = false;
  bool full_screen_ = false;
};

}  // namespace pc::window
