// The process's terminal: termios, signals, poll(2).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/frontend/terminal/terminal_port.h"

namespace pc::terminal {
namespace {

// What a signal handler needs to give the terminal back. Signal handlers can
// only reach globals; everything here is written before the handlers are
// installed and read with async-signal-safe calls only.
struct Restorer {
  // Set only once raw mode is in place; RestoreNow clears it before anything else, so the farewell
  // and the saved settings are sent once, whether Close, exit or a signal comes first.
  volatile sig_atomic_t active = 0;
  int fd = -1;
  struct termios saved {};
  // Kept in a fixed array because a handler cannot allocate; Open cuts a longer farewell to 256
  // bytes.
  std::array<char, 256> farewell{};
  std::size_t farewell_size = 0;
  int wake_pipe[2] = {-1, -1};  // SIGWINCH writes a byte here to end a poll
  // Set by OnResize and cleared only by TakeResized; while set, Read polls without waiting.
  volatile sig_atomic_t resized = 0;
};
Restorer g_restorer;

constexpr std::array<int, 4> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Indexed by signal number, so 65 slots hold any number up to 64; each handler puts its slot back
// before raising the signal again.
std::array<struct sigaction, 65> g_previous{};

void RestoreNow() {
  if (!g_restorer.active) return;
  g_restorer.active = 0;
  std::size_t done = 0;
  // Partial writes and EINTR are retried; a zero return or any other error stops the loop, so a
  // terminal that is gone cannot keep it spinning.
  while (done < g_restorer.farewell_size) {
    ssize_t n = write(g_restorer.fd, g_restorer.farewell.data() + done, g_restorer.farewell_size - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  tcsetattr(g_restorer.fd, TCSANOW, &g_restorer.saved);
}

void OnEndSignal(int signal_number) {
  RestoreNow();
  sigaction(signal_number, &g_previous[static_cast<std::size_t>(signal_number)], nullptr);
  // The signal is blocked while its handler runs, so this raise is delivered to the restored
  // handler once this one returns, and the process ends as that signal would have ended it.
  raise(signal_number);
}

void OnCrashSignal(int signal_number, siginfo_t* info, void*) {
  RestoreNow();
  // With the previous handler back (the sanitizer's, or the default), a
  // fault recurs when the handler returns; a signal sent by kill() is raised.
  sigaction(signal_number, &g_previous[static_cast<std::size_t>(signal_number)], nullptr);
  // A non-positive si_code marks a signal sent by a process rather than a fault, which would not
  // recur on return; SIGABRT is raised again in every case.
  if (info == nullptr || info->si_code <= 0 || signal_number == SIGABRT) raise(signal_number);
}

void OnResize(int) {
  // The handler can interrupt code that is about to read errno, and write may change it.
  int saved_errno = errno;
  g_restorer.resized = 1;
  char byte = 0;
  // The pipe end is nonblocking: when it is full the byte is dropped, and the bytes already
  // waiting are enough to wake poll.
  if (g_restorer.wake_pipe[1] >= 0) [[maybe_unused]] ssize_t n = write(g_restorer.wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

void RestoreAtExit() { RestoreNow(); }

class PosixTerminalPort : public TerminalPort {
 public:
  ~PosixTerminalPort() override { Close(); }

  bool Open(std::string_view farewell) override {
    // Both ends must be terminals: raw mode is set on stdin, and the farewell and screen output go
    // to stdout.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (tcgetattr(STDIN_FILENO, &g_restorer.saved) != 0) return false;
    g_restorer.fd = STDOUT_FILENO;
    g_restorer.farewell_size = std::min(farewell.size(), g_restorer.farewell.size());
    std::memcpy(g_restorer.farewell.data(), farewell.data(), g_restorer.farewell_size);
    if (g_restorer.wake_pipe[0] < 0 && pipe(g_restorer.wake_pipe) == 0) {
      // Nonblocking so Read's drain loop stops when the pipe is empty and the handler's write
      // never blocks.
      for (int fd : g_restorer.wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    struct termios raw = g_restorer.saved;
    // Keys byte by byte, unechoed; Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys;
    // Enter as CR; Ctrl-S and Ctrl-Q are keys, not flow control.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    // Without ISTRIP the eighth bit stays, so UTF-8 and Alt-prefixed bytes arrive whole.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    // A read returns as soon as one byte is there, with no inter-byte timer; waiting is done by
    // poll in Read.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    g_restorer.active = 1;
    open_ = true;

    // Hooks go in once per process even if Open runs again, so g_previous keeps the handlers from
    // before the first Open.
    static bool hooks_installed = false;
    if (!hooks_installed) {
      hooks_installed = true;
      std::atexit(RestoreAtExit);
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      action.sa_handler = OnEndSignal;
      for (int s : kEndSignals) sigaction(s, &action, &g_previous[static_cast<std::size_t>(s)]);
      // The same action is reused; crash handlers take siginfo so OnCrashSignal can tell a fault
      // from a kill.
      action.sa_flags = SA_SIGINFO;
      action.sa_sigaction = OnCrashSignal;
      for (int s : kCrashSignals) sigaction(s, &action, &g_previous[static_cast<std::size_t>(s)]);
      struct sigaction resize {};
      sigemptyset(&resize.sa_mask);
      resize.sa_handler = OnResize;
      resize.sa_flags = SA_RESTART;
      sigaction(SIGWINCH, &resize, nullptr);
    }
    return true;
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    RestoreNow();
  }

  std::uint64_t NowMs() override {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds from a monotonic clock: 12 s and 345 678 901 ns give 12345.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
  }

  bool Read(int timeout_ms, std::string& bytes) override {
    if (input_ended_) return false;
    std::array<struct pollfd, 2> fds{};
    fds[0].fd = STDIN_FILENO;
    fds[0].events = POLLIN;
    fds[1].fd = g_restorer.wake_pipe[0];
    fds[1].events = POLLIN;
    // A resize is pending, so poll only checks, and the caller learns of it at once.
    if (g_restorer.resized) timeout_ms = 0;
    int ready = poll(fds.data(), fds[1].fd >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
    // Returns true with no bytes on a timeout or an interrupted poll; only end of input returns
    // false.
    if (ready <= 0) return true;  // timeout, or a signal came
    if (fds[1].revents & POLLIN) {
      char drain[64];
      // Every wake byte is drained so the next poll does not return at once for the same resize.
      while (read(fds[1].fd, drain, sizeof drain) > 0) {
      }
    }
    // POLLHUP and POLLERR reach the read too, whose 0 or error then marks the input ended.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[256];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_ended_ = true;
        return false;
      }
    }
    return true;
  }

  void Write(std::string_view bytes) override {
    while (!bytes.empty() && !output_gone_) {
      ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        struct pollfd out {STDOUT_FILENO, POLLOUT, 0};
        poll(&out, 1, 100);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        output_gone_ = true;  // hung up: nothing more can be shown
      }
    }
  }

  TerminalSize Size() override {
    TerminalSize size;
    struct winsize window {};
    // A failed query or a zero size keeps TerminalSize's defaults; the pixel sizes are copied as
    // reported, and may be 0.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      size.columns = window.ws_col;
      size.rows = window.ws_row;
      size.width_px = window.ws_xpixel;
      size.height_px = window.ws_ypixel;
    }
    return size;
  }

  bool TakeResized() override {
    if (!g_restorer.resized) return false;
    g_restorer.resized = 0;
    return true;
  }

 private:
  bool open_ = false;
  bool input_ended_ = false;
  bool output_gone_ = false;
};

}  // namespace

std::unique_ptr<TerminalPort> MakePosixTerminalPort() { return std::make_unique<PosixTerminalPort>(); }

}  // namespace pc::terminal
