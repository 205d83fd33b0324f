// The bytes a terminal sends, made fit for libtermkey: the terminal's answers
// to our queries are taken out, and every control sequence that libtermkey
// would misread (reading or writing outside its own arrays) is dropped.
//
//   InputFilter filter;
//   std::string keys = filter.Feed(bytes);   // push `keys` into libtermkey
//   ... once the Esc wait ran out: keys = filter.Flush();
//
// libtermkey 0.22 parses a CSI sequence (ESC [ or the 8-bit 0x9B, then
// everything up to a byte in 0x40..0x7E) into a `long[16]` on its stack and
// then indexes its tables with the final byte combined with any private
// marker or intermediate byte. What passes here is only the shape of a key:
// parameters of digits separated by `;` (at most kMaxKeyParameters, each at
// most kMaxParameterDigits digits), no private marker, no intermediate byte,
// a final byte that names a key, and the parameters that final reads. A
// sequence is judged whole, so it is held back until its final byte arrives,
// whatever the reads; a trailing Esc is held too, since a `[` may follow.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pc::terminal {

// A size in pixels.
struct PixelLimit {
  int width_px = 0;
  int height_px = 0;
  bool operator==(const PixelLimit&) const = default;
};

// The most parameters a key sequence has (CSI 27 ; modifiers ; code ~) with
// room to spare; libtermkey holds 16.
inline constexpr std::size_t kMaxKeyParameters = 8;
// The most digits of one parameter: 9 keep every value within an int.
inline constexpr std::size_t kMaxParameterDigits = 9;
// A sequence still unfinished after this many bytes is no key and no
// answer: it is dropped up to its final byte.
inline constexpr std::size_t kLongestSequence = 128;

class InputFilter {
 public:
  // The bytes of `input`, after those held from before, that libtermkey may
  // read: whole characters and sequences only, answers and unfit sequences
  // taken out. An unfinished sequence or character at the end is held.
  std::string Feed(std::string_view input);

  // Whether bytes are held for the rest of a sequence or character.
  bool Holding() const { return !held_.empty(); }

  // Gives up waiting for the rest: what is held, as libtermkey should take
  // it alone (a lone Esc is the Esc key, ESC [ with digits is Alt-[ and the
  // digits); an unfinished answer or unfit sequence is dropped, and so is
  // the rest of it when it comes.
  std::string Flush();

  // Primary Device Attributes answers (CSI ? ... c) seen: whether one of
  // them listed sixel graphics (4). Cleared by taking it.
  std::optional<bool> TakeSixelReply();
  // The largest sixel image, from an answer to the graphics attributes
  // query (CSI ? 2 ; 0 ; width ; height S). Cleared by taking it.
  std::optional<PixelLimit> TakeSixelLimit();

 private:
  // Judges the control sequence `body` ended by `final_byte`: an answer is
  // noted, a key's sequence is written to `out`, anything else dropped.
  void TakeSequence(std::string_view body, char final_byte, std::string& out);

  std::string held_;         // an unfinished sequence or character
  bool discarding_ = false;  // inside an overlong sequence, up to its final byte
  std::optional<bool> sixel_reply_;
  std::optional<PixelLimit> sixel_limit_;
};

}  // namespace pc::terminal
