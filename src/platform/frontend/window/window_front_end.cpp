// The window front end: events in, pictures out, on the real clock.
#include "platform/frontend/window/window_front_end.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/png/frame_png.h"
#include "platform/frontend/raster/text_raster.h"
#include "platform/frontend/window/font_file.h"
#include "platform/frontend/window/window.h"
#include "platform/machine/machine.h"

namespace pc::window {
namespace {

// Runs a PC machine in a desktop window on the real clock, taking SDL events in and putting
// pictures out. Start sets the origin that Tick measures machine time from, then shows the window
// and draws. Poll, Delay and WaitForKey each take events, route keys and dropped files into the
// machine, and redraw. Drawing happens only when dirty_, repaint_ or a cursor blink calls for it.
// Paced draws are also limited by present_interval_ms_, which comes from the refresh period and
// the measured cost of a draw. Closing the window hides it and presses Ctrl-Break, after which
// every wait returns at once. MakeWindowFrontEnd checks the environment, loads the font and opens
// the display before building the front end.
bool SameFrame(const Frame& a, const Frame& b) {
  return a.width == b.width && a.height == b.height && a.aspect_x == b.aspect_x &&
         a.aspect_y == b.aspect_y && a.rgb == b.rgb;
}

// Writes the six-digit zero-padded present count, then the mode name, so the files sort in present
// order up to 999999.
std::string ScreenshotName(std::uint64_t number, VideoMode mode) {
  char name[48];
  std::snprintf(name, sizeof name, "%06llu-%s.png", static_cast<unsigned long long>(number),
                VideoModeName(mode));
  return name;
}

}  // namespace

std::string WindowTitle(const std::string& caption, const std::string& program) {
  // An empty caption leaves the program title alone. Caption "EDIT" with program "zorivan" gives
  // "EDIT - zorivan".
  return caption.empty() ? program : caption + " - " + program;
}

std::optional<std::string> DroppedFileDosPath(const std::string& host_path) {
  // Accepts only absolute host paths, with the host root becoming drive C:. For example,
  // "/tmp/game.exe" becomes "C:\tmp\game.exe". An empty or relative path gives nothing.
  if (host_path.empty() || host_path.front() != '/') return std::nullopt;
  std::string path = "C:" + host_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::optional<std::vector<std::vector<ScriptKey>>> ParseStartKeys(std::string_view text,
                                                                  std::string& error) {
  auto script = ParseKeyScript(text, error);
  if (!script) return std::nullopt;
  std::vector<std::vector<ScriptKey>> keys;
  for (const ScriptStep& step : script->steps) {
    // Each step becomes one group of keys, pressed together at a single wait. A timed step, or any
    // step kind other than keys, is rejected with its line number.
    if (step.kind != ScriptStep::Kind::kKeys || step.timed) {
      error = "line " + std::to_string(step.line) +
              ": a window takes keys only (no timed keys, dump, colours or snap)";
      return std::nullopt;
    }
    keys.push_back(step.keys);
  }
  return keys;
}

WindowFrontEnd::WindowFrontEnd(std::unique_ptr<SdlDisplay> display, const raster::PcFont& font,
                               WindowOptions options, std::ostream& out)
    : display_(std::move(display)), font_(font), options_(std::move(options)), out_(out) {
  // Starts as the bare program title, so that Caption can skip setting a title that has not
  // changed.
  title_ = options_.title;
}

void WindowFrontEnd::Start(Machine& machine) {
  started_ = true;
  // This is the origin that machine time counts from, so Tick gives meaningful times only after
  // Start.
  start_ms_ = SDL_GetTicks64();
  Tick(machine);
  // Read before the first Draw, which uses it to compute the present interval.
  refresh_ms_ = display_->RefreshMs();
  display_->Show();
  // Without this, SDL sends no SDL_TEXTINPUT events, and KeyMapper gets no typed text.
  SDL_StartTextInput();
  // Handles already-queued events without waiting, then draws the first picture unpaced.
  TakeEvents(machine, 0);
  Draw(machine, false);
}

void WindowFrontEnd::Tick(Machine& machine) { machine.clock.now_ms = SDL_GetTicks64() - start_ms_; }

void WindowFrontEnd::WaitForKey(Machine& machine) {
  // Counts the dropped files before waiting, so that a file dropped during the wait ends it just
  // as a key does.
  const std::size_t arrived = machine.arrived_files.size();
  for (;;) {
    if (closed_) {
      // No key will ever come from a closed window: end the program.
      machine.keyboard.PressCtrlBreak();
      return;
    }
    Draw(machine, false);
    // Drawing comes first, so the screen is current whenever this returns.
    if (machine.keyboard.Available() || machine.keyboard.CtrlBreakPending() ||
        machine.arrived_files.size() > arrived) {
      return;
    }
    // Feeds start keys one group per wait, and only when nothing is already waiting. The continue
    // rechecks at once, without blocking on desktop events.
    if (next_start_key_ < options_.start_keys.size()) {
      // Typed for the person, as soon as the program waits.
      for (const ScriptKey& key : options_.start_keys[next_start_key_]) {
        PressScriptKey(key, machine.keyboard);
      }
      ++next_start_key_;
      continue;
    }
    // Sleeps until an event, a cursor blink or a due present. When NextWakeMs gives -1, the wait
    // has no timeout.
    TakeEvents(machine, NextWakeMs(machine));
  }
}

void WindowFrontEnd::Poll(Machine& machine) {
  // Events are taken on the first poll, then at most once every kEventPollMs of machine time.
  Tick(machine);
  // A loop that polls without pause (a movie) asks thousands of times a
  // second; the desktop's events are taken every few milliseconds.
  if (!events_taken_ || machine.clock.now_ms >= last_events_ms_ + kEventPollMs)
    TakeEvents(machine, 0);
  // Ctrl-Break is pressed again on every poll after the close, not only once.
  if (closed_) machine.keyboard.PressCtrlBreak();
  // Paced, so a busy loop presents at most once per present interval.
  Draw(machine, true);
}

void WindowFrontEnd::Delay(Machine& machine, std::uint32_t delay_ms) {
  Tick(machine);
  // The deadline is in machine time. The loop can overrun it by the cost of one draw and one event
  // batch.
  const std::uint64_t deadline = machine.clock.now_ms + delay_ms;
  for (;;) {
    if (closed_) {
      machine.keyboard.PressCtrlBreak();
      return;
    }
    Draw(machine, true);
    Tick(machine);
    if (machine.clock.now_ms >= deadline) return;
    // The wait is the time left, or less when a blink or present falls due first: 50 ms left with
    // a blink in 20 gives 20.
    int wait_ms = static_cast<int>(deadline - machine.clock.now_ms);
    if (const int wake_ms = NextWakeMs(machine); wake_ms >= 0) wait_ms = std::min(wait_ms, wake_ms);
    TakeEvents(machine, wait_ms);
  }
}

void WindowFrontEnd::Bell(Machine&) { display_->Flash(); }

void WindowFrontEnd::Caption(Machine&, const std::string& caption) {
  const std::string title = WindowTitle(caption, options_.title);
  // Skips an unchanged title, so repeated identical captions do not touch the window.
  if (title == title_) return;
  title_ = title;
  // display_ is null after Finish.
  if (display_ != nullptr) display_->SetTitle(title_);
}

void WindowFrontEnd::Finish(Machine& machine) {
  // Only the first call has any effect.
  if (finished_) return;
  finished_ = true;
  // Destroying the window first also turns any later Draw or Caption into a no-op.
  display_.reset();
  // The window goes with the program; its last text screen stays readable
  // in the terminal the program was started from.
  for (int row = 0; row < kTextRows; ++row) {
    const std::string text = machine.screen.RowText(row);
    if (!text.empty()) out_ << text << '\n';
  }
  out_.flush();
}

void WindowFrontEnd::TakeEvents(Machine& machine, int wait_ms) {
  SDL_Event event;
  int got = 0;
  // A wait of 0, or a destroyed display, only drains what is already queued. Otherwise the first
  // event is awaited for up to wait_ms, with -1 meaning for ever.
  if (wait_ms == 0 || display_ == nullptr) {
    got = SDL_PollEvent(&event);
  } else {
    got = display_->WaitEvent(event, wait_ms);
  }
  // After the first event, the rest of the queue is drained without waiting.
  while (got != 0) {
    HandleEvent(machine, event);
    got = SDL_PollEvent(&event);
  }
  Tick(machine);
  // Poll uses this time to space out its event checks.
  last_events_ms_ = machine.clock.now_ms;
  events_taken_ = true;
}

void WindowFrontEnd::HandleEvent(Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Closed(machine);
      return;
    case SDL_WINDOWEVENT:
      // Ignores events for any other window.
      if (display_ == nullptr || event.window.windowID != display_->window_id()) return;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Closed(machine);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Focus decides whether the cursor blinks; see CursorPhaseOn and NextWakeMs.
          focused_ = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          // Stops the blink wake-ups in NextWakeMs until the window is shown again.
          minimized_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Any of these may have lost the window's contents, so the next Draw presents even an
          // unchanged frame.
          minimized_ = false;
          repaint_ = true;
          break;
        default:
          break;
      }
      return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The texture's pixels are gone: upload the picture again.
      shown_ = Frame{};
      repaint_ = true;
      return;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
      // SDL hands over the string; it is the receiver's to free.
      const std::unique_ptr<char, decltype(&SDL_free)> dropped(event.drop.file, SDL_free);
      // Dropped text is freed but ignored; only files reach the machine.
      if (event.type != SDL_DROPFILE || dropped == nullptr) return;
      if (auto path = DroppedFileDosPath(dropped.get())) {
        machine.arrived_files.push_back(*path);
      }
      return;
    }
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
      for (const raster::PcKey& key : keys_.Map(event)) {
        // The full-screen toggle is handled here and never reaches the PC.
        if (key.kind == raster::PcKey::Kind::kToggleFullScreen) {
          if (display_ != nullptr) display_->ToggleFullScreen();
          repaint_ = true;
        } else {
          raster::Deliver(key, machine.keyboard);
        }
      }
      return;
    default:
      return;
  }
}

void WindowFrontEnd::Closed(Machine& machine) {
  // Closing the window is Ctrl-Break: the program ends by its own way out.
  if (!closed_ && display_ != nullptr) display_->Hide();
  closed_ = true;
  machine.keyboard.PressCtrlBreak();
}

// The phase is on while now_ms / kCursorBlinkMs is even, so whole blink periods alternate between
// on and off.
bool WindowFrontEnd::CursorPhaseOn(const Machine& machine) const {
  // The cursor blinks while the window has the keyboard; otherwise it stays
  // on, and an idle program in a window in the background wakes for nothing.
  return !focused_ || (machine.clock.now_ms / raster::kCursorBlinkMs) % 2 == 0;
}

int WindowFrontEnd::NextWakeMs(const Machine& machine) const {
  // A result of -1 means no timed wake-up is needed.
  int wake_ms = -1;
  const std::uint64_t now = machine.clock.now_ms;
  if (focused_ && !minimized_ && !closed_ && machine.adapter.mode() == VideoMode::kText &&
      machine.screen.cursor_visible) {
    // Gives the time to the next phase change: with a 500 ms period, now 1200 gives 500 - 200 =
    // 300.
    wake_ms = static_cast<int>(raster::kCursorBlinkMs - now % raster::kCursorBlinkMs);
  }
  if (dirty_) {
    const std::uint64_t due = last_draw_ms_ + present_interval_ms_;
    // A present that is already overdue gives 0, which turns the wait into a poll.
    const int due_ms = due > now ? static_cast<int>(due - now) : 0;
    wake_ms = wake_ms < 0 ? due_ms : std::min(wake_ms, due_ms);
  }
  return wake_ms;
}

void WindowFrontEnd::Draw(Machine& machine, bool paced) {
  if (display_ == nullptr || closed_) return;
  Tick(machine);
  const std::uint64_t now = machine.clock.now_ms;
  const bool text = machine.adapter.mode() == VideoMode::kText;
  const bool cursor_on = CursorPhaseOn(machine);
  // A blink redraw is needed only in text mode, with a visible cursor whose phase differs from the
  // one last presented.
  const bool blink = text && machine.screen.cursor_visible && cursor_on != shown_cursor_on_;
  if (!dirty_ && !repaint_ && !blink) return;
  // A paced call skips drawing if the last draw was less than one interval ago. The first present
  // and forced repaints are never held back.
  if (paced && !repaint_ && presents_ > 0 && now < last_draw_ms_ + present_interval_ms_) return;

  raster::Rect changed;
  // Renders the whole screen when it is dirty, a repaint is forced, the mode is graphics, or
  // shown_ is not text width, as after shown_ was cleared. Otherwise only the cursor cell is
  // redrawn.
  if (dirty_ || repaint_ || !text || shown_.width != raster::kTextWidth) {
    Frame frame;
    if (text) {
      raster::DrawTextScreen(machine.screen, font_, cursor_on, frame);
    } else {
      frame = machine.adapter.Render();
    }
    dirty_ = false;
    // Rendering and comparing cost time too: a paced check counts as a
    // present for the pacing, whether or not the picture had changed.
    last_draw_ms_ = now;
    const bool same = SameFrame(frame, shown_);
    // An unchanged frame is presented again only for a forced repaint. In that case changed stays
    // default and shown_ is kept.
    if (same && !repaint_) return;
    if (!same) {
      changed = raster::Rect{0, 0, frame.width, frame.height};
      shown_ = std::move(frame);
    }
  } else {
    // Only the cursor blinked: its cell alone is drawn and uploaded again.
    const int column = machine.screen.cursor_column, row = machine.screen.cursor_row;
    // Draws straight into shown_, which keeps it equal to what the window shows.
    raster::DrawTextCell(machine.screen, font_, column, row, cursor_on, shown_);
    changed = raster::Rect{column * raster::kGlyphWidth, row * raster::kGlyphHeight,
                           raster::kGlyphWidth, raster::kGlyphHeight};
  }
  repaint_ = false;

  // Window pixels are read back only when they are kept or saved as screenshots.
  const bool read_back = options_.keep_last_drawn || !options_.screenshot_directory.empty();
  Frame drawn;
  const std::uint64_t before = SDL_GetPerformanceCounter();
  display_->Draw(shown_, changed, read_back ? &drawn : nullptr);
  // Converts counter ticks to milliseconds: ticks times 1000, divided by ticks per second. The max
  // guards against a zero frequency.
  const std::uint64_t cost_ms = (SDL_GetPerformanceCounter() - before) * 1000 /
                                std::max<std::uint64_t>(SDL_GetPerformanceFrequency(), 1);
  // Uses the refresh period, or kPresentShare times the draw cost when that is larger, so slow
  // draws hold back later presents in proportion.
  present_interval_ms_ =
      std::max<std::uint64_t>(static_cast<std::uint64_t>(refresh_ms_), cost_ms * kPresentShare);
  ++presents_;
  last_draw_ms_ = now;
  shown_cursor_on_ = cursor_on;

  // After one failed write, screenshots stop for good instead of reporting on every present.
  if (!options_.screenshot_directory.empty() && !screenshot_failed_) {
    const std::string path = (std::filesystem::path(options_.screenshot_directory) /
                              ScreenshotName(presents_, machine.adapter.mode()))
                                 .string();
    std::string error;
    if (!WriteFramePng(drawn, path, error)) {
      std::cerr << "window screenshot: " << error << "\n";
      screenshot_failed_ = true;
    }
  }
  if (options_.keep_last_drawn) last_drawn_ = std::move(drawn);
}

}  // namespace pc::window

namespace pc {

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const std::string& title, std::string& error) {
  window::WindowOptions options;
  if (const char* directory = std::getenv("PC_SCREENSHOTS");
      directory != nullptr && directory[0] != '\0') {
    std::error_code code;
    // The error_code overload returns false for a missing path instead of throwing.
    if (!std::filesystem::is_directory(directory, code)) {
      error = std::string("PC_SCREENSHOTS: \"") + directory + "\" is not a directory";
      return nullptr;
    }
    options.screenshot_directory = directory;
  }
  std::string cause;
  // The font is loaded before the display, so a missing font fails without opening a window.
  auto font = window::LoadPsfFont(window::kDefaultFontPath, cause);
  if (!font) {
    error = "window: the PC text font cannot be used (it comes with the console-data package): " +
            cause;
    return nullptr;
  }
  // Start keys are parsed here, so a malformed script is reported before any window opens.
  if (const char* keys = std::getenv("PC_START_KEYS"); keys != nullptr && keys[0] != '\0') {
    auto start_keys = window::ParseStartKeys(keys, cause);
    if (!start_keys) {
      error = "PC_START_KEYS: " + cause;
      return nullptr;
    }
    options.start_keys = std::move(*start_keys);
  }
  options.title = title;
  window::DisplayOptions display_options;
  display_options.title = title;
  auto display = window::SdlDisplay::Open(display_options, cause);
  if (!display) {
    error = "window: " + cause;
    return nullptr;
  }
  // The last text screen is printed to std::cout when Finish runs.
  return std::make_unique<window::WindowFrontEnd>(std::move(display), *font, std::move(options),
                                                  std::cout);
}

}  // namespace pc
