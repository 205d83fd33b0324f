// Terminal input made fit for libtermkey.
#include "platform/frontend/terminal/input_filter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pc::terminal {
namespace {

constexpr char kEsc = '\x1b';
constexpr unsigned char kCsi8 = 0x9b;  // the 8-bit form of ESC [

// The byte that ends a control sequence, as libtermkey reads one: its scan
// stops at the first byte in 0x40..0x7F, whatever came before.
bool IsFinal(unsigned char b) { return b >= 0x40 && b < 0x80; }

// How many continuation bytes follow a UTF-8 lead byte, as libtermkey
// counts them (up to the old six-byte forms); nothing for a byte that cannot
// start a character.
std::optional<std::size_t> ContinuationBytes(unsigned char b) {
  if (b < 0x80) return 0;
  if (b < 0xc0) return std::nullopt;  // a continuation byte, or a C1 control
  if (b < 0xe0) return 1;
  if (b < 0xf0) return 2;
  if (b < 0xf8) return 3;
  if (b < 0xfc) return 4;
  if (b < 0xfe) return 5;
  return std::nullopt;
}

bool IsContinuation(unsigned char b) { return b >= 0x80 && b < 0xc0; }

// The parameters of `body`, split at `;`; nothing if it holds any other
// byte or a parameter longer than kMaxParameterDigits. An empty parameter
// is -1, as libtermkey reads it.
std::optional<std::vector<long>> Parameters(std::string_view body) {
  std::vector<long> values;
  if (body.empty()) return values;
  while (true) {
    const std::size_t end = std::min(body.find(';'), body.size());
    const std::string_view text = body.substr(0, end);
    if (text.size() > kMaxParameterDigits) return std::nullopt;
    long value = text.empty() ? -1 : 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    values.push_back(value);
    if (end == body.size()) break;
    body.remove_prefix(end + 1);
  }
  return values;
}

// Whether libtermkey reads `parameters` ended by `final_byte` within its
// arrays and as a key: the cursor, editing and function keys' finals, and
// the parameters each of them reads present.
bool IsKeySequence(const std::vector<long>& parameters, char final_byte) {
  if (parameters.size() > kMaxKeyParameters) return false;
  const bool first_present = !parameters.empty() && parameters[0] >= 0;
  // Cursor keys, Home, End, F1-F4 and Shift-Tab read their second parameter
  // (the modifiers) only when there is one.
  constexpr std::string_view kCursorAndF1ToF4 = "ABCDEFHPQRSZ";
  if (kCursorAndF1ToF4.find(final_byte) != std::string_view::npos) return true;
  switch (final_byte) {
    case '~':
      // CSI 27 ; modifiers ; code ~ reads the code, present or not.
      if (first_present && parameters[0] == 27) return parameters.size() == 3 && parameters[2] >= 0;
      return first_present;
    case 'u':
      return first_present;
    default:
      return false;  // mouse reports and what no key sends
  }
}

// The answer to the graphics attributes query: "2;0;width;height" for the
// sixel geometry item with a success status.
constexpr long kSixelGeometryItem = 2;
constexpr long kGraphicsStatusOk = 0;
// Device attributes list 4 for sixel graphics.
constexpr long kSixelAttribute = 4;

}  // namespace

void InputFilter::TakeSequence(std::string_view body, char final_byte, std::string& out) {
  if (!body.empty() && body[0] == '?') {
    // Answers to our queries carry the private marker `?`; no key does.
    const auto values = Parameters(body.substr(1));
    if (!values) return;
    if (final_byte == 'c') {
      bool sixel = false;
      for (long value : *values) sixel = sixel || value == kSixelAttribute;
      // Answers not yet taken add up: a terminal that listed sixels has them.
      sixel_reply_ = sixel_reply_.value_or(false) || sixel;
    } else if (final_byte == 'S' && values->size() == 4 && (*values)[0] == kSixelGeometryItem &&
               (*values)[1] == kGraphicsStatusOk && (*values)[2] > 0 && (*values)[3] > 0) {
      sixel_limit_ = PixelLimit{static_cast<int>((*values)[2]), static_cast<int>((*values)[3])};
    }
    return;
  }
  const auto values = Parameters(body);
  if (!values || !IsKeySequence(*values, final_byte)) return;
  out += "\x1b[";
  out += body;
  out += final_byte;
}

std::string InputFilter::Feed(std::string_view input) {
  std::string bytes = std::exchange(held_, std::string());
  bytes.append(input);
  std::string out;
  out.reserve(bytes.size());
  // The Esc written just before something dropped or held go with it: they
  // were that thing's Alt prefix, and libtermkey must never pair them with
  // whatever comes next. (An Esc is written only once the byte after it is
  // known, so the Esc at the end of `out` are always those right before
  // what is dropped or held.)
  auto take_back_esc = [&out] {
    std::size_t taken = 0;
    while (!out.empty() && out.back() == kEsc) {
      out.pop_back();
      ++taken;
    }
    return taken;
  };
  auto hold_from = [&](std::size_t at) {
    held_ = std::string(take_back_esc(), kEsc) + bytes.substr(at);
  };

  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (discarding_) {
      discarding_ = !IsFinal(b);
      ++at;
      continue;
    }
    std::size_t intro = 0;  // the length of a CSI introducer at `at`
    if (b == static_cast<unsigned char>(kEsc)) {
      if (at + 1 == bytes.size()) {
        hold_from(at);  // a `[` may follow
        return out;
      }
      const char next = bytes[at + 1];
      if (next == kEsc && at + 2 < bytes.size() && bytes[at + 2] == kEsc) {
        // libtermkey reads any run of Esc as one Alt prefix (ESC ESC O P is
        // Alt-F1, as ESC ESC ESC O P is), and a run alone as one Esc key: a
        // run is kept as its last two.
        ++at;
        continue;
      }
      if (next == '[') {
        intro = 2;
      } else {
        out += kEsc;  // an Alt prefix, or the Esc key before another
        ++at;
        continue;
      }
    } else if (b == kCsi8) {
      intro = 1;
    }

    if (intro > 0) {
      std::size_t end = at + intro;
      while (end < bytes.size() && !IsFinal(static_cast<unsigned char>(bytes[end]))) ++end;
      if (end == bytes.size()) {
        if (end - at > kLongestSequence) {
          take_back_esc();
          discarding_ = true;
          return out;
        }
        hold_from(at);
        return out;
      }
      if (end - at > kLongestSequence) {  // as if it had come in pieces
        take_back_esc();
        at = end + 1;
        continue;
      }
      const std::size_t prefix = take_back_esc();
      const std::size_t before = out.size();
      TakeSequence(std::string_view(bytes).substr(at + intro, end - at - intro), bytes[end], out);
      if (out.size() > before) out.insert(before, prefix, kEsc);  // Alt with a key
      at = end + 1;
      continue;
    }

    const auto continuation = ContinuationBytes(b);
    if (!continuation) {
      take_back_esc();  // a stray continuation byte or C1 control: no key
      ++at;
      continue;
    }
    std::size_t length = 1;
    while (length <= *continuation && at + length < bytes.size() &&
           IsContinuation(static_cast<unsigned char>(bytes[at + length])))
      ++length;
    if (length <= *continuation && at + length == bytes.size()) {
      hold_from(at);  // the rest of the character is still coming
      return out;
    }
    // A whole character, or a lead byte whose character broke off (which
    // libtermkey takes as one invalid character up to the break).
    out.append(bytes, at, length);
    at += length;
  }
  return out;
}

std::string InputFilter::Flush() {
  std::string held = std::exchange(held_, std::string());
  if (held.empty()) return held;
  const std::size_t escapes = std::min(held.find_first_not_of(kEsc), held.size());
  if (escapes == held.size()) return std::string(1, kEsc);  // the Esc key
  const bool csi =
      (escapes > 0 && held[escapes] == '[') || static_cast<unsigned char>(held[escapes]) == kCsi8;
  if (!csi) return held;  // a character cut short, perhaps after Alt: libtermkey calls it invalid
  // Alt-[ and the digits typed after it, if they could be a key's.
  if (held[escapes] == '[' && Parameters(std::string_view(held).substr(escapes + 1))) return held;
  // An answer or a sequence of no key arriving slowly: the rest of it, up to
  // its final byte, goes too, rather than reaching the keys.
  discarding_ = true;
  return std::string();
}

std::optional<bool> InputFilter::TakeSixelReply() {
  return std::exchange(sixel_reply_, std::nullopt);
}

std::optional<PixelLimit> InputFilter::TakeSixelLimit() {
  return std::exchange(sixel_limit_, std::nullopt);
}

}  // namespace pc::terminal
