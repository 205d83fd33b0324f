#include "picture/picture_encoder.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>

namespace zorivan {

namespace {

constexpr std::size_t kMaxRun = 255;           // a skip or a count is one byte
constexpr std::size_t kRecordHeaderBytes = 2;  // skip and count

}  // namespace

// Shortest records for picture[0, end), end being the byte after the last set
// byte (zeros after it need no record: the decoder clears the picture first).
//
// rest[i] is the cost of the cheapest records that cover exactly [i, end)
// from a record boundary at i. A record at i skips as many zeros as it may
// (min(255, zeros from i)): a shorter skip leaves zeros at the head of its
// literal, or a pure skip before the next record, and moving them into the
// skip never costs more. After the skip, at j, the record either has
// literals, literal[j] = 2 + min over c in [1, 255] of (rest[j + c] + c), a
// sliding-window minimum, or none (a pure skip of 255, more zeros following).
// Linear in the picture size. Of equally short encodings it takes the one
// that a greedy writer would: longest skips first, then longest literals,
// so a zero run that costs the same either way stays inside the literal.
std::optional<std::vector<std::uint8_t>> EncodeCompressed(std::span<const std::uint8_t> picture,
                                                          std::uint16_t type_word) {
  if (!picture.empty() && picture.back() != 0) return std::nullopt;

  std::size_t end = picture.size();
  while (end > 0 && picture[end - 1] == 0) --end;

  // skip[i]: the zeros a record at i skips, min(255, zeros from i).
  std::vector<std::size_t> zeros(end + 1, 0);
  for (std::size_t i = end; i-- > 0;) zeros[i] = picture[i] == 0 ? zeros[i + 1] + 1 : 0;
  auto skip = [&](std::size_t i) { return std::min(zeros[i], kMaxRun); };

  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max() / 4;
  std::vector<std::size_t> rest(end + 1, 0);
  std::vector<std::size_t> literal(end + 1, kNever);
  std::vector<std::size_t> literal_count(end + 1, 0);
  // Window of j in [i + 1, i + 255] by rest[j] + j, smallest at the front;
  // of equal keys the larger j (the longer literal) stays in front.
  std::deque<std::size_t> window;
  auto key = [&](std::size_t j) { return rest[j] + j; };
  for (std::size_t i = end; i-- > 0;) {
    const std::size_t next = i + 1;
    while (!window.empty() && key(window.back()) > key(next)) window.pop_back();
    window.push_back(next);
    while (window.front() > i + kMaxRun) window.pop_front();
    const std::size_t j = window.front();
    literal[i] = kRecordHeaderBytes + rest[j] + (j - i);
    literal_count[i] = j - i;
    if (skip(i) == 0) {
      rest[i] = literal[i];
    } else {
      const std::size_t after = i + skip(i);
      rest[i] = std::min(literal[after], kRecordHeaderBytes + rest[after]);
    }
  }

  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(type_word & 0xFF),
                                   static_cast<std::uint8_t>(type_word >> 8)};
  out.reserve(kRecordHeaderBytes + rest[0]);
  for (std::size_t i = 0; i < end;) {
    const std::size_t skipped = skip(i);
    const std::size_t j = i + skipped;
    const std::size_t count =
        skipped > 0 && literal[j] > kRecordHeaderBytes + rest[j] ? 0 : literal_count[j];
    out.push_back(static_cast<std::uint8_t>(skipped));
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), picture.begin() + static_cast<std::ptrdiff_t>(j),
               picture.begin() + static_cast<std::ptrdiff_t>(j + count));
    i = j + count;
  }
  return out;
}

}  // namespace zorivan
