// The window front end over an SdlDisplay: real-time clock, SDL events as
// keys, and presenting the text screen or the adapter's frame when they
// change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/frontend/frontend.h"
#include "platform/frontend/headless/key_script.h"
#include "platform/frontend/raster/psf_font.h"
#include "platform/frontend/window/key_map.h"
#include "platform/frontend/window/sdl_display.h"

namespace pc::window {

struct WindowOptions {
  // A directory that receives every presented window as NNNNNN-MODE.png
  // (read back from the renderer before it is presented; MODE is text,
  // hercules, cga, ega or vga); empty: none.
  std::string screenshot_directory;
  // Keep a copy of the last presented window pixels (see last_drawn()).
  bool keep_last_drawn = false;
  // The program's name, which ends the window's title.
  std::string title = "zorivan";
  // Keys pressed one step at a time, each when the program waits for a key
  // with an empty keyboard, before the person's own (PC_START_KEYS: F1
  // shows the first picture of those a desktop opened the program with).
  std::vector<std::vector<ScriptKey>> start_keys;
};

// The window's title for what the program says the screen shows:
// "VGA.PIC (F3) - zorivan", or the program's name alone.
std::string WindowTitle(const std::string& caption, const std::string& program);

// The DOS path by which the program reaches a host file dropped on the
// window: its absolute host path on drive C: (the host's root unless
// PC_DRIVES says otherwise), as the desktop opener passes files; nothing
// for a path that is not absolute.
std::optional<std::string> DroppedFileDosPath(const std::string& host_path);

// Parses PC_START_KEYS text (the key-script language, keys only: no timed
// keys, no output requests); nothing, with `error` set, when it is not that.
std::optional<std::vector<std::vector<ScriptKey>>> ParseStartKeys(std::string_view text,
                                                                  std::string& error);

// A fast movie changes the picture far more often than a monitor can show
// it: a picture that changes while the program only polls is presented at
// most once per screen refresh, and never so often that presenting takes
// more than about 1 / kPresentShare of the time, so the movie runs at the
// pace of decoding.
inline constexpr int kPresentShare = 16;
// A program that polls without pause (a movie) has the desktop's events
// taken at most this often; a key is still there well within a frame.
inline constexpr std::uint64_t kEventPollMs = 4;

class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd(std::unique_ptr<SdlDisplay> display, const raster::PcFont& font,
                 WindowOptions options, std::ostream& out);

  void Start(Machine& machine) override;
  void WaitForKey(Machine& machine) override;
  void Poll(Machine& machine) override;
  void Delay(Machine& machine, std::uint32_t delay_ms) override;
  void Present(Machine&) override { dirty_ = true; }
  void Bell(Machine& machine) override;
  void Caption(Machine& machine, const std::string& caption) override;
  void Finish(Machine& machine) override;

  // The window pixels of the last present (with keep_last_drawn).
  const Frame& last_drawn() const { return last_drawn_; }
  // Presents so far.
  std::uint64_t presents() const { return presents_; }
  // The window's title now.
  const std::string& title() const { return title_; }
  // The SDL id of the window (0 once it is gone).
  std::uint32_t window_id() const { return display_ ? display_->window_id() : 0; }
  // Handles one SDL event as if it had come from the desktop (tests).
  void HandleEvent(Machine& machine, const SDL_Event& event);

 private:
  void Tick(Machine& machine);
  // Takes the events that are waiting, first waiting up to `wait_ms` (-1:
  // for ever) for one.
  void TakeEvents(Machine& machine, int wait_ms);
  // Presents if something changed; with `paced`, not before the pacing
  // interval since the last present has passed.
  void Draw(Machine& machine, bool paced);
  // Milliseconds until the window wants drawing again (cursor blink, a
  // paced present); -1: not until something happens.
  int NextWakeMs(const Machine& machine) const;
  bool CursorPhaseOn(const Machine& machine) const;
  void Closed(Machine& machine);

  std::unique_ptr<SdlDisplay> display_;
  raster::PcFont font_;
  WindowOptions options_;
  std::ostream& out_;
  KeyMapper keys_;
  std::uint64_t start_ms_ = 0;
  std::uint64_t last_events_ms_ = 0;  // clock time events were last taken
  bool events_taken_ = false;
  bool dirty_ = true;       // Present came since the last drawing
  bool repaint_ = true;     // the window must be drawn again (exposed, resized)
  bool closed_ = false;     // the user closed the window
  bool minimized_ = false;  // nothing of the window is on screen
  bool focused_ = true;     // the window has the keyboard
  bool started_ = false;
  bool finished_ = false;
  Frame shown_;                     // the frame last presented
  bool shown_cursor_on_ = false;    // the cursor's blink phase last presented
  std::uint64_t last_draw_ms_ = 0;  // clock time of the last present or check
  std::uint64_t present_interval_ms_ = 0;
  std::uint64_t presents_ = 0;
  int refresh_ms_ = 16;
  bool screenshot_failed_ = false;
  Frame last_drawn_;
  std::string title_;               // the window's title now
  std::size_t next_start_key_ = 0;  // the step of options_.start_keys pressed next
};

}  // namespace pc::window
