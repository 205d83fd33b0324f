// The terminal's answers at start, read by a terminal session. The input is
// a recipe: the terminal's size (cells and pixels, as large as a terminal
// may report), then pieces the terminal sends, each well formed or not:
// device attribute answers, graphics size answers, keys, typed text, and
// sequences of no key; the bytes arrive in reads of sizes from the input.
// What the pieces mean is known as they are made, so the checks are exact:
//  - pictures are sixels exactly when a device attribute answer listed 4;
//  - the sixel limit is the last graphics size answer for item 2 with
//    status 0 and a positive size (1000 x 1000 without one);
//  - the PC keys are exactly those of the keys and text, in order: no
//    answer or sequence of no key leaves a key behind;
//  - a VGA picture drawn then stays within that limit, the terminal's
//    size and the picture bounds, whatever size was reported.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/frontend/terminal/terminal_front_end.h"
#include "platform/heap/heap.h"

namespace {

using pc::terminal::kLongestSequence;
using pc::terminal::kMaxCellHeightPx;
using pc::terminal::kMaxCellWidthPx;
using pc::terminal::kMaxPictureHeightPx;
using pc::terminal::kMaxPictureWidthPx;
using pc::terminal::PcParts;
using pc::terminal::PictureProtocol;
using pc::terminal::PixelLimit;
using pc::terminal::TerminalOptions;
using pc::terminal::TerminalPort;
using pc::terminal::TerminalSession;
using pc::terminal::TerminalSize;

// Bytes of the recipe, taken one at a time (0 once used up).
class Recipe {
 public:
  Recipe(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int Word() { return Byte() << 8 | Byte(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A terminal that answers with scripted reads on a virtual clock.
class ScriptedPort : public TerminalPort {
 public:
  ScriptedPort(std::deque<std::string> reads, TerminalSize size)
      : reads_(std::move(reads)), size_(size) {}
  bool Open(std::string_view) override { return true; }
  void Close() override {}
  std::uint64_t NowMs() override { return now_ms_; }
  bool Read(int timeout_ms, std::string& bytes) override {
    if (!reads_.empty()) {
      // A terminal writes each answer at once: the reads come with no time
      // between them (so the Esc wait never runs out inside one).
      bytes += reads_.front();
      reads_.pop_front();
      return true;
    }
    if (timeout_ms < 0) return false;
    now_ms_ += static_cast<std::uint64_t>(timeout_ms);
    return true;
  }
  void Write(std::string_view bytes) override { written_ += bytes; }
  TerminalSize Size() override { return size_; }
  bool TakeResized() override { return false; }
  std::string& written() { return written_; }

 private:
  std::deque<std::string> reads_;
  TerminalSize size_;
  std::uint64_t now_ms_ = 1000;
  std::string written_;
};

std::string Number(Recipe& recipe) {
  switch (recipe.Byte() % 4) {
    case 0:
      return std::to_string(recipe.Byte() % 10);
    case 1:
      return std::to_string(recipe.Word());
    case 2:
      return std::to_string(recipe.Word() * 15259);  // up to 9 digits
    default:
      return std::string(10 + recipe.Byte() % 20, '9');  // too long to be a number
  }
}

bool IsNumber(const std::string& text) { return text.size() <= 9; }

// Keys with the bytes a terminal sends for them.
struct Key {
  const char* bytes;
  std::vector<std::uint8_t> bios;  // what reaches the keyboard buffer
};
const std::vector<Key> kKeys = {
    {"\x1b[1;3P", {0, 104}}, {"\x1bOP", {0, 59}}, {"\x1b[A", {0, 72}},
    {"\x1b[15;5~", {0, 98}}, {"\x1b[Z", {0, 15}}, {"\xc3\xbc", {0x81}},
};
// Sequences of no key, each ended by its final byte.
const std::vector<const char*> kNoKeys = {
    "\x1b[$A",
    "\x1b[ S",
    "\x1b[!P",
    "\x1b[;;;;;;;;;;;;;;;;;x",
    "\x1b[99999999999999999999~",
    "\x1b[?1;2$y",
    "\x1b[>0;276;0c",
    "\x1b[<0;3;4M",
    "\x1b[27;5~",
    "\x9b$A",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Recipe recipe(data, size);
  TerminalSize terminal;
  terminal.columns = std::max(recipe.Word(), 1);
  terminal.rows = std::max(recipe.Word(), 1);
  terminal.width_px = recipe.Word();
  terminal.height_px = recipe.Word();

  std::vector<std::size_t> read_sizes;
  for (int i = recipe.Byte() % 4; i >= 0; --i) read_sizes.push_back(recipe.Byte() % 40 + 1);

  std::string sent;
  bool sixels = false;
  PixelLimit limit{1000, 1000};
  std::vector<std::uint8_t> bios;
  for (int pieces = 0; pieces < 24 && !recipe.Empty(); ++pieces) {
    switch (recipe.Byte() % 5) {
      case 0: {  // device attributes
        std::vector<std::string> values;
        for (int i = recipe.Byte() % 12; i > 0; --i) values.push_back(Number(recipe));
        std::string answer = "\x1b[?";
        bool all_numbers = true, lists_4 = false;
        for (std::size_t i = 0; i < values.size(); ++i) {
          answer += (i > 0 ? ";" : "") + values[i];
          all_numbers = all_numbers && IsNumber(values[i]);
          lists_4 = lists_4 || values[i] == "4";
        }
        answer += 'c';
        if (answer.size() - 1 <= kLongestSequence && all_numbers && lists_4) sixels = true;
        sent += answer;
        break;
      }
      case 1: {  // graphics size
        const std::string item = std::to_string(recipe.Byte() % 4);
        const std::string status = std::to_string(recipe.Byte() % 4);
        const std::string width = Number(recipe);
        const std::string height = Number(recipe);
        sent += "\x1b[?" + item + ";" + status + ";" + width + ";" + height + "S";
        if (item == "2" && status == "0" && IsNumber(width) && IsNumber(height) &&
            std::stol(width) > 0 && std::stol(height) > 0)
          limit = PixelLimit{std::stoi(width), std::stoi(height)};
        break;
      }
      case 2: {
        const Key& key = kKeys[recipe.Byte() % kKeys.size()];
        sent += key.bytes;
        bios.insert(bios.end(), key.bios.begin(), key.bios.end());
        break;
      }
      case 3: {  // typed text
        for (int i = recipe.Byte() % 8; i > 0; --i) {
          const char c = static_cast<char>(0x20 + recipe.Byte() % 0x5f);
          sent += c;
          bios.push_back(static_cast<std::uint8_t>(c));
        }
        break;
      }
      default:
        sent += kNoKeys[recipe.Byte() % kNoKeys.size()];
        break;
    }
  }

  std::deque<std::string> reads;
  for (std::size_t at = 0, turn = 0; at < sent.size(); ++turn) {
    const std::size_t n = std::min(read_sizes[turn % read_sizes.size()], sent.size() - at);
    reads.push_back(sent.substr(at, n));
    at += n;
  }
  auto owned_port = std::make_unique<ScriptedPort>(std::move(reads), terminal);
  ScriptedPort& port = *owned_port;
  TerminalOptions options;
  options.term = "xterm";
  TerminalSession session(std::move(owned_port), options);
  pc::TextScreen screen;
  pc::Keyboard keyboard;
  pc::Clock clock;
  pc::Heap heap(1 << 20);
  pc::Adapter adapter;
  const PcParts parts{screen, keyboard, clock, adapter};
  session.Start(parts);
  session.Delay(parts, 60000);  // every read is in by then, one a millisecond

  if ((session.protocol() == PictureProtocol::kSixels) != sixels) std::abort();
  // Keys typed while the terminal is too small wait for it to grow.
  const bool too_small = terminal.columns < 80 || terminal.rows < 25;
  std::vector<std::uint8_t> got;
  while (keyboard.Available()) got.push_back(keyboard.Take());
  if (got != (too_small ? std::vector<std::uint8_t>() : bios)) std::abort();

  if (!sixels || too_small) return 0;
  adapter.GraphInit(pc::GraphDriver::kVga, "", heap);
  port.written().clear();
  session.Present();
  session.Poll(parts);
  std::smatch raster;
  const std::string& out = port.written();
  if (!std::regex_search(out, raster, std::regex("\"1;1;(\\d+);(\\d+)"))) {
    // An image that would be under six pixels either way is drawn in
    // symbols instead.
    if (out.find("\x1bP") != std::string::npos || out.find("\x1b[1;") == std::string::npos)
      std::abort();
    adapter.GraphClose(heap);
    return 0;
  }
  const int width_px = std::stoi(raster[1]);
  const int height_px = std::stoi(raster[2]);
  // An image covers whole cells: at least one, however small the limit.
  const bool pixels_known = terminal.width_px > 0 && terminal.height_px > 0;
  const int cell_width_px = pixels_known ? std::max(terminal.width_px / terminal.columns, 1) : 10;
  const int cell_height_px = pixels_known ? std::max(terminal.height_px / terminal.rows, 1) : 20;
  const int most_width_px = std::max(std::min(limit.width_px, kMaxPictureWidthPx),
                                     std::min(cell_width_px, kMaxCellWidthPx));
  const int most_height_px = std::max(std::min(limit.height_px, kMaxPictureHeightPx),
                                      std::min(cell_height_px, kMaxCellHeightPx));
  if (width_px > most_width_px || height_px > most_height_px) std::abort();
  if (width_px > terminal.columns * cell_width_px ||
      height_px > (terminal.rows - 1) * cell_height_px)
    std::abort();
  adapter.GraphClose(heap);
  return 0;
}
