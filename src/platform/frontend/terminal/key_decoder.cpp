// Decoding with libtermkey and translating to BIOS keys.
#include "platform/frontend/terminal/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pc::terminal {
namespace {

// BIOS scan codes of the letters, which Alt-letter delivers after a 0.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
};

// Extended codes of the enhanced keyboard's F11 and F12 (plain, Shift, Ctrl, Alt).
constexpr std::uint8_t kF11 = 133, kShiftF11 = 135, kCtrlF11 = 137, kAltF11 = 139;

PcKey Char(std::uint8_t c) { return PcKey{PcKey::Kind::kChar, c}; }
PcKey Extended(std::uint8_t scan) { return PcKey{PcKey::Kind::kExtended, scan}; }

// F1-F12 with modifiers, as the BIOS ranks them: Alt before Ctrl before Shift.
std::optional<PcKey> FunctionKey(int number, int modifiers) {
  if (number < 1 || number > 12) return std::nullopt;
  if (number <= 10) {
    auto n = static_cast<std::uint8_t>(number - 1);
    if (modifiers & TERMKEY_KEYMOD_ALT) return Extended(static_cast<std::uint8_t>(104 + n));
    if (modifiers & TERMKEY_KEYMOD_CTRL) return Extended(static_cast<std::uint8_t>(94 + n));
    if (modifiers & TERMKEY_KEYMOD_SHIFT) return Extended(static_cast<std::uint8_t>(84 + n));
    return Extended(static_cast<std::uint8_t>(59 + n));
  }
  auto n = static_cast<std::uint8_t>(number - 11);
  if (modifiers & TERMKEY_KEYMOD_ALT) return Extended(static_cast<std::uint8_t>(kAltF11 + n));
  if (modifiers & TERMKEY_KEYMOD_CTRL) return Extended(static_cast<std::uint8_t>(kCtrlF11 + n));
  if (modifiers & TERMKEY_KEYMOD_SHIFT) return Extended(static_cast<std::uint8_t>(kShiftF11 + n));
  return Extended(static_cast<std::uint8_t>(kF11 + n));
}

// A cursor-block key: its plain scan code and its Ctrl and Alt codes on the
// enhanced keyboard.
struct NavKey {
  TermKeySym sym;
  std::uint8_t plain, ctrl, alt;
};
constexpr std::array<NavKey, 12> kNavKeys = {{
    {TERMKEY_SYM_HOME, 71, 119, 151},    {TERMKEY_SYM_FIND, 71, 119, 151},
    {TERMKEY_SYM_UP, 72, 141, 152},      {TERMKEY_SYM_PAGEUP, 73, 132, 153},
    {TERMKEY_SYM_LEFT, 75, 115, 155},    {TERMKEY_SYM_RIGHT, 77, 116, 157},
    {TERMKEY_SYM_END, 79, 117, 159},     {TERMKEY_SYM_SELECT, 79, 117, 159},
    {TERMKEY_SYM_DOWN, 80, 145, 160},    {TERMKEY_SYM_PAGEDOWN, 81, 118, 161},
    {TERMKEY_SYM_INSERT, 82, 146, 162},  {TERMKEY_SYM_DELETE, 83, 147, 163},
}};

std::optional<PcKey> SymKey(TermKeySym sym, int modifiers) {
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:  // most terminals send DEL for the Backspace key
      return Char(8);
    case TERMKEY_SYM_TAB:
      if (modifiers & TERMKEY_KEYMOD_SHIFT) return Extended(15);  // Shift-Tab
      return Char(9);
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return Char(13);
    case TERMKEY_SYM_ESCAPE:
      return Char(27);
    case TERMKEY_SYM_SPACE:
      return Char(' ');
    default:
      break;
  }
  for (const NavKey& nav : kNavKeys) {
    if (nav.sym != sym) continue;
    if (modifiers & TERMKEY_KEYMOD_ALT) return Extended(nav.alt);
    if (modifiers & TERMKEY_KEYMOD_CTRL) return Extended(nav.ctrl);
    return Extended(nav.plain);
  }
  return std::nullopt;
}

std::optional<PcKey> UnicodeKey(long code_point, int modifiers) {
  const bool alt = modifiers & TERMKEY_KEYMOD_ALT;
  const bool ctrl = modifiers & TERMKEY_KEYMOD_CTRL;
  if (ctrl && !alt) {
    if (code_point == 'c' || code_point == 'C') return PcKey{PcKey::Kind::kCtrlBreak, 0};
    if (code_point >= 'a' && code_point <= 'z') return Char(static_cast<std::uint8_t>(code_point - 'a' + 1));
    if (code_point >= '@' && code_point <= '_') return Char(static_cast<std::uint8_t>(code_point & 0x1f));
    return std::nullopt;
  }
  if (alt && !ctrl) {
    long lower = (code_point >= 'A' && code_point <= 'Z') ? code_point - 'A' + 'a' : code_point;
    if (lower >= 'a' && lower <= 'z') return Extended(kLetterScan[static_cast<std::size_t>(lower - 'a')]);
    // Alt-1 .. Alt-0 stand in for Alt-F1 .. Alt-F10, which desktops keep.
    if (code_point >= '1' && code_point <= '9') return Extended(static_cast<std::uint8_t>(104 + code_point - '1'));
    if (code_point == '0') return Extended(113);
    return std::nullopt;
  }
  if (alt || ctrl) return std::nullopt;
  if (code_point >= 0 && code_point < 128) return Char(static_cast<std::uint8_t>(code_point));
  if (auto cp437 = UnicodeToCp437(static_cast<char32_t>(code_point))) return Char(*cp437);
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> TranslateKey(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return UnicodeKey(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_KEYSYM:
      return SymKey(key.code.sym, key.modifiers);
    case TERMKEY_TYPE_FUNCTION: {
      // terminfo names modified F keys F13-F63: twelve per modifier set, in
      // the order Shift, Ctrl, Ctrl-Shift, Alt, Alt-Shift.
      int number = key.code.number;
      int modifiers = key.modifiers;
      if (number > 12 && number <= 63) {
        static constexpr std::array<int, 5> kGroups = {
            TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_CTRL, TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT,
            TERMKEY_KEYMOD_ALT, TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_SHIFT};
        modifiers |= kGroups[static_cast<std::size_t>((number - 13) / 12)];
        number = (number - 13) % 12 + 1;
      }
      return FunctionKey(number, modifiers);
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point < 128) return static_cast<std::uint8_t>(code_point);
  for (int c = 128; c < 256; ++c) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(c)) == code_point) return static_cast<std::uint8_t>(c);
  }
  return std::nullopt;
}

void Deliver(const PcKey& key, Keyboard& keyboard) {
  switch (key.kind) {
    case PcKey::Kind::kChar:
      keyboard.PushChar(key.code);
      break;
    case PcKey::Kind::kExtended:
      keyboard.PushExtended(key.code);
      break;
    case PcKey::Kind::kCtrlBreak:
      keyboard.PressCtrlBreak();
      break;
  }
}

struct KeyDecoder::Impl {
  TermKey* termkey = nullptr;
  Prefix prefix = Prefix::kNone;
  std::optional<bool> sixel_reply;
  std::optional<PixelLimit> sixel_limit;
  std::string held;  // the start of a graphics attributes answer still arriving
};

namespace {

// The answer to the graphics attributes query: CSI ? item ; status ; values S.
// libtermkey would take it for a modified F4, so it is taken out of the
// input before the keys are decoded.
constexpr std::string_view kGraphicsReplyStart = "\x1b[?";
constexpr char kGraphicsReplyEnd = 'S';
constexpr long kSixelGeometryItem = 2;
constexpr long kGraphicsStatusOk = 0;
// An answer longer than this is not one: its bytes go on to the keys.
constexpr std::size_t kLongestGraphicsReply = 64;

// Reads "2;0;1000;1000" as a sixel size limit; nothing for any other item,
// a failure status or a value that is not a positive number.
std::optional<PixelLimit> SixelLimitFrom(std::string_view parameters) {
  std::vector<long> values;
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    const std::string_view text = parameters.substr(0, end);
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    values.push_back(value);
    if (end == parameters.size()) break;
    parameters.remove_prefix(end + 1);
  }
  if (values.size() != 4 || values[0] != kSixelGeometryItem || values[1] != kGraphicsStatusOk)
    return std::nullopt;
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return PixelLimit{static_cast<int>(values[2]), static_cast<int>(values[3])};
}

// Takes every complete graphics attributes answer out of `input`, noting a
// sixel limit; an answer cut off at the end of `input` is moved to `held`.
std::string WithoutGraphicsReplies(std::string input, std::string& held,
                                   std::optional<PixelLimit>& limit) {
  std::size_t from = 0;
  while ((from = input.find(kGraphicsReplyStart, from)) != std::string::npos) {
    std::size_t end = from + kGraphicsReplyStart.size();
    while (end < input.size() && ((input[end] >= '0' && input[end] <= '9') || input[end] == ';'))
      ++end;
    if (end == input.size()) {
      if (input.size() - from <= kLongestGraphicsReply) {
        held = input.substr(from);
        input.resize(from);
      }
      break;
    }
    if (input[end] != kGraphicsReplyEnd) {
      from = end;
      continue;
    }
    const std::size_t parameters = from + kGraphicsReplyStart.size();
    if (auto found = SixelLimitFrom(std::string_view(input).substr(parameters, end - parameters)))
      limit = found;
    input.erase(from, end + 1 - from);
  }
  return input;
}

}  // namespace

KeyDecoder::KeyDecoder(const char* term) : impl_(std::make_unique<Impl>()) {
  if (term == nullptr) term = std::getenv("TERM");
  // NOTERMIOS: the terminal's modes are ours to set and restore. UTF8: the
  // screen is drawn in UTF-8, so the terminal is assumed to type it too.
  const int flags = TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC | TERMKEY_FLAG_CONVERTKP;
  impl_->termkey = termkey_new_abstract(term != nullptr ? term : "xterm", flags);
  if (impl_->termkey == nullptr) impl_->termkey = termkey_new_abstract("xterm", flags);
  if (impl_->termkey == nullptr) impl_->termkey = termkey_new_abstract("dumb", flags);
  if (impl_->termkey != nullptr) {
    termkey_set_waittime(impl_->termkey, kEscWaitMs);
    termkey_start(impl_->termkey);
  }
}

KeyDecoder::~KeyDecoder() {
  if (impl_->termkey != nullptr) termkey_destroy(impl_->termkey);
}

void KeyDecoder::Feed(std::string_view input) {
  if (impl_->termkey == nullptr) return;
  const std::string keys =
      WithoutGraphicsReplies(std::exchange(impl_->held, std::string()) + std::string(input),
                             impl_->held, impl_->sixel_limit);
  std::string_view bytes = keys;
  while (!bytes.empty()) {
    // termkey's buffer is bounded: push what fits; the rest waits until keys
    // have been taken out. Callers feed small reads, so this rarely loops.
    size_t pushed = termkey_push_bytes(impl_->termkey, bytes.data(), bytes.size());
    if (pushed == 0 || pushed == static_cast<size_t>(-1)) break;
    bytes.remove_prefix(pushed);
  }
}

KeyDecoder::Status KeyDecoder::Next(PcKey& key, bool force) {
  if (impl_->termkey == nullptr) return Status::kNothing;
  for (;;) {
    TermKeyKey raw{};
    TermKeyResult result = force ? termkey_getkey_force(impl_->termkey, &raw) : termkey_getkey(impl_->termkey, &raw);
    if (result == TERMKEY_RES_AGAIN) return Status::kIncomplete;
    if (result != TERMKEY_RES_KEY) return Status::kNothing;

    if (raw.type == TERMKEY_TYPE_UNKNOWN_CSI) {
      long args[16];
      size_t nargs = 16;
      unsigned long command = 0;
      if (termkey_interpret_csi(impl_->termkey, &raw, args, &nargs, &command) == TERMKEY_RES_KEY &&
          command == (static_cast<unsigned long>('?') << 8 | 'c')) {
        bool sixel = false;
        for (size_t i = 0; i < nargs; ++i) sixel = sixel || args[i] == 4;
        impl_->sixel_reply = sixel;
      }
      continue;
    }

    const bool is_unicode = raw.type == TERMKEY_TYPE_UNICODE;
    const long code_point = is_unicode ? raw.code.codepoint : 0;
    const bool alt_only = (raw.modifiers & ~TERMKEY_KEYMOD_SHIFT) == TERMKEY_KEYMOD_ALT;
    if (impl_->prefix != Prefix::kNone) {
      Prefix prefix = impl_->prefix;
      impl_->prefix = Prefix::kNone;
      if (is_unicode && raw.modifiers == 0 && code_point >= '0' && code_point <= '9') {
        int n = code_point == '0' ? 9 : static_cast<int>(code_point - '1');
        int base = prefix == Prefix::kFunction ? 59 : 94;
        key = Extended(static_cast<std::uint8_t>(base + n));
        return Status::kKey;
      }
    }
    if (is_unicode && alt_only) {
      if (code_point == 'f' || code_point == 'F') {
        impl_->prefix = Prefix::kFunction;
        continue;
      }
      if (code_point == 't' || code_point == 'T') {
        impl_->prefix = Prefix::kCtrlFunction;
        continue;
      }
    }
    if (auto translated = TranslateKey(raw)) {
      key = *translated;
      return Status::kKey;
    }
  }
}

std::optional<bool> KeyDecoder::TakeSixelReply() {
  std::optional<bool> reply = impl_->sixel_reply;
  impl_->sixel_reply.reset();
  return reply;
}

std::optional<PixelLimit> KeyDecoder::TakeSixelLimit() {
  return std::exchange(impl_->sixel_limit, std::nullopt);
}

}  // namespace pc::terminal
