// Decoding with libtermkey and translating to BIOS keys.
#include "platform/frontend/terminal/key_decoder.h"

#include <termkey.h>

#include <array>
#include <cstdlib>
#include <string>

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

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) { return pc::UnicodeToCp437(code_point); }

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
  InputFilter filter;
  std::string waiting;  // filtered bytes that libtermkey's buffer had no room for yet

  // Moves waiting bytes into libtermkey as far as its buffer takes them;
  // whether any moved.
  bool TopUp() {
    if (waiting.empty()) return false;
    const size_t pushed = termkey_push_bytes(termkey, waiting.data(), waiting.size());
    if (pushed == 0 || pushed == static_cast<size_t>(-1)) return false;
    waiting.erase(0, pushed);
    return true;
  }
};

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
  impl_->waiting += impl_->filter.Feed(input);
  impl_->TopUp();
}

KeyDecoder::Status KeyDecoder::Next(PcKey& key, bool force) {
  if (impl_->termkey == nullptr) return Status::kNothing;
  for (;;) {
    impl_->TopUp();
    TermKeyKey raw{};
    TermKeyResult result = force ? termkey_getkey_force(impl_->termkey, &raw) : termkey_getkey(impl_->termkey, &raw);
    if (result == TERMKEY_RES_AGAIN) return Status::kIncomplete;
    if (result != TERMKEY_RES_KEY) {
      if (impl_->TopUp()) continue;
      if (!impl_->filter.Holding()) return Status::kNothing;
      // The filter holds the start of a sequence: wait for the rest, or,
      // once the wait ran out, let libtermkey take it as it is.
      if (!force) return Status::kIncomplete;
      impl_->waiting += impl_->filter.Flush();
      if (impl_->waiting.empty()) return Status::kNothing;
      continue;
    }
    // Sequences of no key (the filter lets only keys' shapes through, but
    // not every number names a key).
    if (raw.type == TERMKEY_TYPE_UNKNOWN_CSI) continue;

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

std::optional<bool> KeyDecoder::TakeSixelReply() { return impl_->filter.TakeSixelReply(); }

std::optional<PixelLimit> KeyDecoder::TakeSixelLimit() { return impl_->filter.TakeSixelLimit(); }

}  // namespace pc::terminal
