#include "picture_maker/encoder.h"

namespace picture_maker {

namespace {

constexpr std::size_t kMaxRun = 255;  // a skip or a count is one byte
// Zero runs shorter than this are cheaper inside a literal than as the skip
// of a new two-byte record.
constexpr std::size_t kZerosWorthASkip = 3;

std::size_t ZeroRun(std::span<const std::uint8_t> picture, std::size_t from, std::size_t end) {
  std::size_t run = 0;
  while (from + run < end && picture[from + run] == 0) ++run;
  return run;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeCompressed(std::span<const std::uint8_t> picture,
                                                          std::uint16_t type_word) {
  if (!picture.empty() && picture.back() != 0) return std::nullopt;

  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(type_word & 0xFF),
                                   static_cast<std::uint8_t>(type_word >> 8)};
  // Zeros after the last set byte need no record: the viewer clears the
  // picture before decoding.
  std::size_t end = picture.size();
  while (end > 0 && picture[end - 1] == 0) --end;

  std::size_t t = 0;
  while (t < end) {
    std::size_t skip = 0;
    while (t < end && picture[t] == 0 && skip < kMaxRun) {
      ++skip;
      ++t;
    }
    const std::size_t start = t;
    std::size_t count = 0;
    while (t < end && count < kMaxRun) {
      if (picture[t] == 0 && ZeroRun(picture, t, end) >= kZerosWorthASkip) break;
      ++count;
      ++t;
    }
    out.push_back(static_cast<std::uint8_t>(skip));
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), picture.begin() + static_cast<std::ptrdiff_t>(start),
               picture.begin() + static_cast<std::ptrdiff_t>(start + count));
  }
  return out;
}

}  // namespace picture_maker
