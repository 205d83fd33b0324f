// Terminal key sequences to PC keys: InputFilter takes out the terminal's
// answers and what libtermkey cannot read safely, libtermkey decodes the
// rest, this unit turns its keys into the characters and scan codes a PC
// BIOS delivers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <termkey.h>

#include "platform/frontend/terminal/input_filter.h"
#include "platform/pc/pc.h"

namespace pc::terminal {

// One key as the BIOS delivers it.
struct PcKey {
  enum class Kind { kChar, kExtended, kCtrlBreak };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const PcKey&) const = default;
};

// How long a lone Esc byte waits for the rest of a sequence before it counts
// as the Esc key; terminals send a whole sequence in one write, so a few tens
// of milliseconds are plenty even over ssh.
inline constexpr int kEscWaitMs = 40;

// Alternatives for keys that desktops and terminals commonly keep for
// themselves. Each uses a key the PC programs ignore (Alt with a digit or a
// letter gives a scan code no command accepts), so no existing key changes.
//   Alt-1 .. Alt-9, Alt-0             -> Alt-F1 .. Alt-F10
//   Alt-f, then 1 .. 9, 0             -> F1 .. F10
//   Alt-t, then 1 .. 9, 0             -> Ctrl-F1 .. Ctrl-F10
enum class Prefix { kNone, kFunction, kCtrlFunction };

// Translates one decoded key, ignoring prefixes; nothing for keys a PC
// keyboard cannot produce (mouse reports, unknown sequences, F11 and up).
std::optional<PcKey> TranslateKey(const TermKeyKey& key);

// A byte-fed decoder: Feed bytes as they arrive, then take keys with Next.
class KeyDecoder {
 public:
  // `term` names the terminfo entry (nullptr: $TERM).
  explicit KeyDecoder(const char* term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Adds bytes read from the terminal; none is lost, however many come at
  // once (libtermkey's buffer takes 256, the rest waits for Next).
  void Feed(std::string_view bytes);

  enum class Status { kKey, kNothing, kIncomplete };
  // The next PC key. kIncomplete: the bytes so far may start a longer
  // sequence (a lone Esc); call again with `force` once kEscWaitMs passed
  // with no more input, to take them as they are.
  Status Next(PcKey& key, bool force = false);

  // A Primary Device Attributes reply seen among the input: whether the
  // terminal listed sixel graphics (4). Cleared by taking it.
  std::optional<bool> TakeSixelReply();
  // The largest sixel image the terminal draws, from its answer to the
  // graphics attributes query (CSI ? 2 ; 0 ; width ; height S); cleared by
  // taking it. Such answers never reach the keys.
  std::optional<PixelLimit> TakeSixelLimit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Pushes a key into the BIOS buffer (Ctrl-Break sets the break flag).
void Deliver(const PcKey& key, Keyboard& keyboard);

// Code page 437 character for a Unicode code point, if it has one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

}  // namespace pc::terminal
