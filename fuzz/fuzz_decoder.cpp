// The compressed-picture decoder against the reference decoder: the same
// picture for every input, every picture size and every destination.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "picture/picture_format.h"
#include "reference_decoder.h"

namespace {

// Picture sizes of the adapter kinds, and sizes that probe the edges.
constexpr std::int32_t kPictureBytes[] = {32767, 16384, 38559, 0, 1, 255, 65535, 65536, -1};
// The most bytes of a compressed file that are ever decoded.
constexpr std::size_t kMaxFileBytes = 50000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: which picture size, and how much larger the destination is.
  const std::int32_t picture_bytes = kPictureBytes[data[0] % std::size(kPictureBytes)];
  const std::size_t slack = data[0] / std::size(kPictureBytes) % 3;
  const std::vector<std::uint8_t> file(data + 1, data + 1 + std::min(size - 1, kMaxFileBytes));

  const std::vector<std::uint8_t> expected = fuzzing::ReferenceDecode(file, picture_bytes);
  // A destination that is a little larger than the picture, filled with a
  // mark, shows a write past the picture; a smaller one (slack 2 with a
  // negative size) must not be overrun either.
  std::vector<std::uint8_t> destination(expected.size() + slack, 0xA5);
  zorivan::DecodeCompressed(file, picture_bytes, destination);

  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (destination[i] != expected[i]) std::abort();
  }
  for (std::size_t i = expected.size(); i < destination.size(); ++i) {
    if (destination[i] != 0xA5) std::abort();
  }

  // A destination smaller than the picture is never written past.
  if (expected.size() > 1) {
    std::vector<std::uint8_t> shorter(expected.size() / 2 + 1, 0xA5);
    std::vector<std::uint8_t> guarded(shorter.size() + 16, 0x5A);
    zorivan::DecodeCompressed(file, picture_bytes, std::span(guarded).first(shorter.size()));
    for (std::size_t i = shorter.size(); i < guarded.size(); ++i) {
      if (guarded[i] != 0x5A) std::abort();
    }
  }
  return 0;
}
