// Terminal input through the key decoder. The first byte says how many of
// the next bytes give read sizes (1 to 300, in turn); the rest is what the
// terminal sends, fed in reads of those sizes. Checks:
//  - the keys and the answers noted are the same whatever the reads;
//  - the filter gives libtermkey the same bytes whatever the reads, and in
//    them every ESC [ opens a key's sequence (digits and `;`, at most 8
//    parameters of at most 9 digits, a key's final byte), checked by a plain
//    scan of its own, and no UTF-8 continuation byte follows an ASCII one;
//  - the same bytes made printable ASCII come out as exactly those keys, and
//    made into code page 437 letters as exactly those letters, however long.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontend/terminal/input_filter.h"
#include "platform/frontend/terminal/key_decoder.h"

namespace {

using pc::terminal::InputFilter;
using pc::terminal::KeyDecoder;
using pc::terminal::PcKey;
using pc::terminal::PixelLimit;

struct Decoded {
  std::vector<PcKey> keys;
  std::optional<bool> sixels;
  std::optional<PixelLimit> limit;
  bool operator==(const Decoded&) const = default;
};

std::vector<std::string> Reads(std::string_view bytes, const std::vector<std::size_t>& sizes) {
  std::vector<std::string> reads;
  for (std::size_t turn = 0; !bytes.empty(); ++turn) {
    const std::size_t size = std::min(sizes[turn % sizes.size()], bytes.size());
    reads.emplace_back(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  return reads;
}

// Keys taken after each read, as the terminal session takes them, and the
// rest once the Esc wait has run out.
Decoded Decode(const std::vector<std::string>& reads) {
  KeyDecoder decoder("xterm-256color");
  Decoded decoded;
  PcKey key;
  auto note = [&] {
    if (auto sixels = decoder.TakeSixelReply())
      decoded.sixels = decoded.sixels.value_or(false) || *sixels;
    if (auto limit = decoder.TakeSixelLimit()) decoded.limit = limit;
  };
  for (const std::string& bytes : reads) {
    decoder.Feed(bytes);
    while (decoder.Next(key) == KeyDecoder::Status::kKey) decoded.keys.push_back(key);
    note();
  }
  while (decoder.Next(key, true) == KeyDecoder::Status::kKey) decoded.keys.push_back(key);
  note();
  return decoded;
}

std::string Filtered(const std::vector<std::string>& reads) {
  InputFilter filter;
  std::string out;
  for (const std::string& bytes : reads) out += filter.Feed(bytes);
  return out + filter.Flush();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text at `at` (just after ESC [) is a key's sequence.
bool KeySequenceAt(std::string_view text, std::size_t at) {
  std::size_t parameters = 1;
  std::size_t digits = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsDigit(c)) {
      if (++digits > 9) return false;
    } else if (c == ';') {
      if (++parameters > 8) return false;
      digits = 0;
    } else {
      return std::string_view("ABCDEFHPQRSZ~u").find(c) != std::string_view::npos;
    }
  }
  return false;  // a lone ESC [ at the very end: Alt-[ after the wait
}

void CheckFiltered(std::string_view text) {
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    const auto b = static_cast<unsigned char>(text[at]);
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (b == 0x1b && next == '[' && !KeySequenceAt(text, at + 2)) {
      // Only the flushed end may hold an unfinished ESC [ with digits.
      const std::string_view rest = text.substr(at + 2);
      if (!std::all_of(rest.begin(), rest.end(), [](char c) { return IsDigit(c) || c == ';'; }))
        std::abort();
    }
    if (b < 0x80 && next >= 0x80 && next < 0xc0) std::abort();
  }
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80 &&
      static_cast<unsigned char>(text[0]) < 0xc0)
    std::abort();
}

// Code page 437 letters and the UTF-8 a terminal sends for them.
struct Letter {
  const char* utf8;
  std::uint8_t cp437;
};
constexpr Letter kLetters[] = {{"\xc3\xbc", 0x81},     {"\xc3\xa9", 0x82}, {"\xc3\xb1", 0xa4},
                               {"\xe2\x96\x88", 0xdb}, {"\xce\xb1", 0xe0}, {"\xc2\xa3", 0x9c}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 8 + 1, size - 1);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 1; i <= count; ++i) sizes.push_back(data[i] * 300u / 256u + 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);

  const std::vector<std::string> whole = {std::string(bytes)};
  const std::vector<std::string> split = Reads(bytes, sizes);
  if (Decode(whole) != Decode(split)) std::abort();
  const std::string filtered = Filtered(whole);
  if (Filtered(split) != filtered) std::abort();
  CheckFiltered(filtered);

  std::string printable;
  std::string letters;
  std::vector<PcKey> printable_keys;
  std::vector<PcKey> letter_keys;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const char ascii = static_cast<char>(0x20 + b % 0x5f);
    printable += ascii;
    printable_keys.push_back(PcKey{PcKey::Kind::kChar, static_cast<std::uint8_t>(ascii)});
    const Letter& letter = kLetters[b % std::size(kLetters)];
    letters += letter.utf8;
    letter_keys.push_back(PcKey{PcKey::Kind::kChar, letter.cp437});
  }
  if (Decode(Reads(printable, sizes)).keys != printable_keys) std::abort();
  if (Decode(Reads(letters, sizes)).keys != letter_keys) std::abort();
  return 0;
}
