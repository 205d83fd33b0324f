#include "reference_decoder.h"

namespace fuzzing {

std::vector<std::uint8_t> ReferenceDecode(const std::vector<std::uint8_t>& file,
                                          std::int32_t picture_bytes) {
  const long size = picture_bytes < 0 ? 0 : picture_bytes;
  const long n = static_cast<long>(file.size());
  // Every byte not written by a record is zero.
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(size), 0);
  // The output offset is a 16-bit count: it wraps at 65536.
  unsigned output = 0;
  long input = 2;  // records start after the TypeWord
  while (input < n) {
    // A record cut short by the end of the bytes (count byte or some of its
    // literal bytes missing) copies nothing, and nothing follows it.
    if (input + 1 >= n) break;
    const unsigned skip = file[static_cast<std::size_t>(input)];
    const unsigned count = file[static_cast<std::size_t>(input + 1)];
    if (input + 2 + static_cast<long>(count) > n) break;
    output = (output + skip) % 65536;
    // The run is copied only when it ends before the picture's end, counted
    // without wrapping; otherwise it is dropped whole.
    if (static_cast<long>(output) + static_cast<long>(count) < size) {
      for (unsigned i = 0; i < count; ++i) {
        picture[output + i] = file[static_cast<std::size_t>(input + 2 + i)];
      }
    }
    output = (output + count) % 65536;
    input += 2 + static_cast<long>(count);
  }
  return picture;
}

}  // namespace fuzzing
