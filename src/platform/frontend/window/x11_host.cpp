// X11 below SDL: the connection's file descriptor and the error handler.
#include "platform/frontend/window/x11_host.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <cstdio>

namespace pc::window {
namespace {

std::atomic<int> teardowns{0};
std::atomic<int> ignored{0};
XErrorHandler replaced = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (teardowns.load() > 0 && error->error_code == BadWindow) {
    ++ignored;
    std::fprintf(stderr,
                 "window: X error BadWindow (request %d, window 0x%lx) while the window closed; "
                 "ignored\n",
                 static_cast<int>(error->request_code),
                 static_cast<unsigned long>(error->resourceid));
    return 0;
  }
  return replaced != nullptr ? replaced(display, error) : 0;
}

}  // namespace

void InstallXErrorHandler() {
  static const bool installed = [] {
    replaced = XSetErrorHandler(OnXError);
    return true;
  }();
  (void)installed;
}

TeardownGuard::TeardownGuard() { ++teardowns; }
TeardownGuard::~TeardownGuard() { --teardowns; }

int IgnoredTeardownErrors() { return ignored.load(); }

std::unique_ptr<X11EventWait> X11EventWait::For(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<X11EventWait>(new X11EventWait(info.info.x11.display));
}

int X11EventWait::Wait(SDL_Event& event, int timeout_ms) {
  auto* display = static_cast<Display*>(display_);
  const Uint64 deadline = timeout_ms < 0 ? 0 : SDL_GetTicks64() + static_cast<Uint64>(timeout_ms);
  for (;;) {
    // SDL takes every event Xlib holds when it polls; what it does not turn
    // into an event of its own (its internal messages) leaves nothing behind.
    if (SDL_PollEvent(&event) != 0) return 1;
    if (XEventsQueued(display, QueuedAfterFlush) > 0) continue;
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const Uint64 now = SDL_GetTicks64();
      if (now >= deadline) return 0;
      wait_ms = static_cast<int>(deadline - now);
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // EINTR: a signal, which SDL's next poll turns into its quit event.
    if (poll(&connection, 1, wait_ms) == 0 && timeout_ms >= 0) {
      return SDL_PollEvent(&event);
    }
  }
}

}  // namespace pc::window
