// What the window needs of X11 below SDL: waiting for the desktop's events
// on the X connection itself, and an X error handler for the window's end.
//
// SDL's own event wait, on X11, wakes itself by sending a message to the
// application's window through a second X connection whenever an event is
// queued during the wait (which is how every wait for a key ends). The X
// server orders the requests of different connections as it pleases, so the
// last such message can reach it after the window was destroyed through
// the first connection; the BadWindow error that follows ends the process
// in Xlib's default handler. The window therefore never waits through SDL
// on X11, and treats a BadWindow while it closes as the harmless race it is.
#pragma once

#include <SDL.h>

#include <memory>

namespace pc::window {

// Installs, once per process and before SDL opens its X connections, an X
// error handler that passes every error to the handler it replaced (Xlib's
// default ends the process), except a BadWindow while a TeardownGuard is
// alive: that one is written to standard error and ignored.
void InstallXErrorHandler();

// Marks the window's teardown for the handler, for as long as it lives.
class TeardownGuard {
 public:
  TeardownGuard();
  ~TeardownGuard();
  TeardownGuard(const TeardownGuard&) = delete;
  TeardownGuard& operator=(const TeardownGuard&) = delete;
};

// BadWindow errors ignored during teardown so far (tests).
int IgnoredTeardownErrors();

// Waits for the desktop's events of `window` on its X connection; null when
// the window is not on X11 (Wayland, offscreen), where SDL's wait is used.
class X11EventWait {
 public:
  static std::unique_ptr<X11EventWait> For(SDL_Window* window);
  // Like SDL_WaitEventTimeout (`timeout_ms` -1: for ever): 1 with `event`
  // filled, 0 when the time ran out. A signal ends the wait early.
  int Wait(SDL_Event& event, int timeout_ms);

 private:
  explicit X11EventWait(void* display) : display_(display) {}
  void* display_ = nullptr;  // the X Display SDL reads its events from
};

}  // namespace pc::window
