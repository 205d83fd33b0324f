// ZORIVAN in a web page: the program's entry points for the page (page.js).
//
// The page keeps drive C: (/c) and its configuration (/config, drive Z:) in
// the program's in-memory file system, and calls zorivan_run to start a run;
// the run waits for keys under ASYNCIFY, so the call returns to the page at
// each wait and its promise settles when the program ends.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/headless/screen_output.h"
#include "platform/frontend/web/web.h"
#include "platform/frontend/raster/geometry.h"
#include "platform/frontend/raster/key_rules.h"
#include "platform/frontend/raster/psf_font.h"
#include "platform/frontend/raster/sharp_scale.h"
#include "platform/frontend/web/web_keys.h"
#include "platform/machine/machine.h"
#include "viewer/shell/startup.h"

namespace {

constexpr int kDriveC = 2;
constexpr int kDriveZ = 25;
// Where the build puts the text font in the in-memory file system.
constexpr const char* kFontPath = "/font/pc8x16.psf";

pc::web::Inbox g_inbox;
const pc::Machine* g_machine = nullptr;  // the running program's, for zorivan_screen_text
pc::raster::KeyRules g_key_rules;
bool g_running = false;

const pc::raster::PcFont* Font(std::string& error) {
  static std::optional<pc::raster::PcFont> font;
  if (!font) {
    std::ifstream file(kFontPath, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    font = pc::raster::ParsePsf(bytes, error);
  }
  return font ? &*font : nullptr;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The keys of one key-script token ("F1", "Alt-F3", "Esc", "Ctrl-Break").
std::optional<std::vector<pc::raster::PcKey>> KeysOf(const char* name) {
  std::string error;
  const auto script = pc::ParseKeyScript(name, error);
  if (!script || script->steps.size() != 1 || script->steps[0].kind != pc::ScriptStep::Kind::kKeys ||
      script->steps[0].timed) {
    return std::nullopt;
  }
  std::vector<pc::raster::PcKey> keys;
  for (const pc::ScriptKey& key : script->steps[0].keys) {
    switch (key.kind) {
      case pc::ScriptKey::Kind::kChar:
        keys.push_back({pc::raster::PcKey::Kind::kChar, key.code});
        break;
      case pc::ScriptKey::Kind::kExtended:
        keys.push_back({pc::raster::PcKey::Kind::kExtended, key.code});
        break;
      case pc::ScriptKey::Kind::kCtrlBreak:
        keys.push_back({pc::raster::PcKey::Kind::kCtrlBreak, 0});
        break;
    }
  }
  return keys;
}

// The canvas's pixels (zorivan_show) and the picture at one pixel per
// adapter pixel (zorivan_shown_picture), RGBA.
std::vector<std::uint8_t> g_placed;
std::vector<std::uint8_t> g_picture;

}  // namespace

extern "C" {

// Runs ZORIVAN once: `arguments` holds its arguments a line each (the
// configuration directory first), `script` the keys= text (empty: none).
// Returns the exit code; -2 when the script does not parse (the message
// goes to standard output), -3 when the font cannot be read, -4 when a run
// is already going.
EMSCRIPTEN_KEEPALIVE int zorivan_run(const char* arguments, const char* script_text) {
  if (g_running) return -4;
  std::string error;
  const pc::raster::PcFont* font = Font(error);
  if (font == nullptr) {
    std::cout << "the text font cannot be read: " << error << std::endl;
    return -3;
  }
  auto script = pc::ParseKeyScript(script_text, error);
  if (!script) {
    std::cout << error << std::endl;
    return -2;
  }
  g_inbox = pc::web::Inbox{};
  g_key_rules = pc::raster::KeyRules{};
  pc::web::WebOptions options;
  options.script = std::move(script);
  pc::Machine machine(pc::Dos(pc::Dos::DriveMap{{kDriveC, "/c"}, {kDriveZ, "/config"}}),
                      pc::DefaultHeapBytes(),
                      pc::web::MakeWebFrontEnd(g_inbox, *font, std::move(options), std::cout));
  machine.dos.SetCurrentDrive(kDriveC);
  machine.dos.ChangeDirectory("C:\\");
  g_running = true;
  g_machine = &machine;
  const int code = zorivan::RunZorivan(machine, Lines(arguments));
  g_machine = nullptr;
  g_running = false;
  std::cout.flush();
  return code;
}

// A key by its key-script name (the page's key bar); 0, or -1 for a name
// that is no single key.
EMSCRIPTEN_KEEPALIVE int zorivan_key(const char* name) {
  const auto keys = KeysOf(name);
  if (!keys) return -1;
  for (const pc::raster::PcKey& key : *keys) g_inbox.keys.push_back(key);
  return 0;
}

// A key-down event of the page: `code` and `flags` (web_keys.h) name the key,
// `text` is what it types (empty for none). Returns bit 0 when the program
// took the key (the page then stops the browser's own use of it) and bit 1
// for the full-screen key.
EMSCRIPTEN_KEEPALIVE int zorivan_keydown(const char* code, unsigned flags, const char* text) {
  const pc::raster::KeyPress press = pc::web::DomKeyPress(code, flags);
  std::vector<pc::raster::PcKey> keys = g_key_rules.Press(press);
  const bool alt_combination =
      press.alt && (press.key == pc::raster::HostKey::kLetter || press.key == pc::raster::HostKey::kDigit);
  for (const pc::raster::PcKey& key : g_key_rules.Text(text)) keys.push_back(key);
  int result = !keys.empty() || alt_combination ? 1 : 0;
  for (const pc::raster::PcKey& key : keys) {
    if (key.kind == pc::raster::PcKey::Kind::kToggleFullScreen) {
      result |= 2;
    } else {
      g_inbox.keys.push_back(key);
    }
  }
  return result;
}

// The text screen of the running program as the headless front end's `dump`
// writes it (for the page's tests); empty when no program runs.
EMSCRIPTEN_KEEPALIVE const char* zorivan_screen_text() {
  static std::string text;
  text = g_machine != nullptr ? pc::DumpText(*g_machine) : std::string();
  return text.c_str();
}

// A buffer for the page's strings to the calls above (the page's calls while
// a run waits go straight to the exports, not through ccall, which takes a
// call made during ASYNCIFY's sleep for an asynchronous one).
EMSCRIPTEN_KEEPALIVE char* zorivan_buffer() {
  static char buffer[1024];
  return buffer;
}

// Ends the running program its own way (Ctrl-Break at every wait).
EMSCRIPTEN_KEEPALIVE void zorivan_end() { g_inbox.end_requested = true; }

// The picture on the page's canvas (web::ShownFrame) sharp-scaled into an
// output of `out_width` x `out_height` pixels (raster::SharpScaling,
// raster::SharpScale): five ints, the picture's place in the output (x, y,
// width, height) and where its RGBA pixels are; valid until the next call.
// The place is empty when there is nothing to show.
EMSCRIPTEN_KEEPALIVE const int* zorivan_show(int out_width, int out_height) {
  static int result[5];
  const pc::Frame& frame = pc::web::ShownFrame();
  const pc::raster::Scaling scaling =
      pc::raster::SharpScaling(pc::raster::Size{frame.width, frame.height}, frame.aspect_x,
                               frame.aspect_y, pc::raster::Size{out_width, out_height});
  const pc::raster::Rect& place = scaling.place;
  g_placed.resize(static_cast<std::size_t>(place.width) * place.height * 4);
  pc::raster::SharpScale(frame, scaling, g_placed.data());
  result[0] = place.x;
  result[1] = place.y;
  result[2] = place.width;
  result[3] = place.height;
  result[4] = static_cast<int>(reinterpret_cast<std::uintptr_t>(g_placed.data()));
  return result;
}

// The picture on the page's canvas at one pixel per adapter pixel (Save
// PNG): three ints, its width and height (0 before the first picture) and
// where its RGBA pixels are; valid until the next call.
EMSCRIPTEN_KEEPALIVE const int* zorivan_shown_picture() {
  static int result[3];
  const pc::Frame& frame = pc::web::ShownFrame();
  const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
  g_picture.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::copy_n(&frame.rgb[i * 3], 3, &g_picture[i * 4]);
    g_picture[i * 4 + 3] = 255;
  }
  result[0] = frame.width;
  result[1] = frame.height;
  result[2] = static_cast<int>(reinterpret_cast<std::uintptr_t>(g_picture.data()));
  return result;
}

}  // extern "C"

// The page starts runs itself (the build sets noInitialRun).
int main() { return 0; }
