// A plain decoder of compressed pictures, written step by step from the
// format's description and kept apart from the viewer's own, so that the
// decoder target checks one against the other.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzzing {

// The picture of `picture_bytes` bytes that `file` (the bytes read, TypeWord
// included) decodes to.
std::vector<std::uint8_t> ReferenceDecode(const std::vector<std::uint8_t>& file,
                                          std::int32_t picture_bytes);

}  // namespace fuzzing
