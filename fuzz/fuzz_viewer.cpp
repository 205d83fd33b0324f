// The whole viewer in process: environ.par, the heap, the arguments and the
// key script are fuzzed; the pictures are the samples. A run must end (the
// script's end presses Ctrl-Break; a loop that only polls is stopped), with
// an exit code, never a crash, and the pictures on disk untouched. `snap`
// writes into the scratch directory whatever file the script names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/headless/key_script.h"
#include "platform/frontend/png/frame_png.h"
#include "platform/machine/machine.h"
#include "scratch.h"
#include "viewer/shell/startup.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDriveC = 2;
constexpr std::size_t kHeapBytes[] = {0, 30000, 60000, 120000, 300000, 700000};
// Clock time the timed keys of one script may add up to: a slide show or a
// movie runs for that long at most, so that a run stays short.
constexpr std::uint64_t kMaxScriptMs = 20000;
// Polls without a wait before a script stuck on a plain key is stopped.
constexpr std::uint64_t kStuckPollLimit = 2000;
constexpr std::size_t kMaxArguments = 11;

// The samples as drive C:, and the bytes of each, to see that none changes.
struct Drive {
  fs::path root;
  std::map<fs::path, std::string> pictures;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const Drive& TheDrive() {
  static const Drive drive = [] {
    Drive d;
    d.root = fuzzing::ScratchDirectory() / "viewer";
    fs::create_directories(d.root);
    fs::copy(fs::path(PC_SOURCE_DIR) / "samples", d.root, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(d.root)) {
      if (entry.is_regular_file() && entry.path().filename() != "environ.par") {
        d.pictures[entry.path()] = Slurp(entry.path());
      }
    }
    return d;
  }();
  return drive;
}

std::string_view TakeField(std::string_view& text) {
  const std::size_t end = text.find('\0');
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Drive& drive = TheDrive();
  const std::size_t heap_bytes = data[0] < std::size(kHeapBytes) * 16
                                     ? kHeapBytes[data[0] % std::size(kHeapBytes)]
                                     : pc::DefaultHeapBytes();
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view environ = TakeField(text);
  const std::string_view argument_text = TakeField(text);
  const std::string_view script_text = text;

  std::string error;
  const auto parsed = pc::ParseKeyScript(script_text, error);
  if (!parsed) return 0;
  pc::KeyScript script = *parsed;
  std::uint64_t script_ms = 0;
  for (pc::ScriptStep& step : script.steps) {
    if (step.timed) script_ms += step.delay_ms;
    if (step.kind == pc::ScriptStep::Kind::kSnap)
      step.file = (fuzzing::ScratchDirectory() / "snap.png").string();
  }
  if (script_ms > kMaxScriptMs) return 0;

  // environ.par in the configuration directory, which is C:\ itself.
  std::ofstream(drive.root / "environ.par", std::ios::binary | std::ios::trunc) << environ;
  std::vector<std::string> arguments;
  std::istringstream words{std::string(argument_text)};
  for (std::string word; arguments.size() < kMaxArguments && words >> word;)
    arguments.push_back(word);
  if (arguments.empty()) arguments.push_back(".");

  std::ostringstream out;
  pc::HeadlessOptions options;
  options.stuck_poll_limit = kStuckPollLimit;
  options.write_frame = pc::WriteFramePng;
  pc::Machine machine(pc::Dos(pc::Dos::DriveMap{{kDriveC, drive.root.string()}}), heap_bytes,
                      pc::MakeHeadlessFrontEnd(
                          std::make_shared<const pc::KeyScript>(std::move(script)), out, options));
  machine.dos.SetCurrentDrive(kDriveC);
  machine.dos.ChangeDirectory("C:\\");
  const int exit_code = zorivan::RunZorivan(machine, arguments);
  // For looking into one input: FUZZ_VIEWER_ECHO=1 replay_viewer FILE.
  if (std::getenv("FUZZ_VIEWER_ECHO") != nullptr) std::fputs(out.str().c_str(), stdout);
  if (exit_code < 0 || exit_code > 255) std::abort();
  // The viewer only reads pictures. Checked now and then: reading them all
  // costs more than most runs.
  static unsigned runs = 0;
  if (++runs % 512 == 0) {
    for (const auto& [path, bytes] : drive.pictures) {
      if (Slurp(path) != bytes) std::abort();
    }
  }
  return 0;
}
