// The encoder of compressed picture files: the TypeWord, then records of
// (zero bytes to skip, literal count, literal bytes), as few bytes as the
// format allows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorivan {

// Encodes `picture` (a whole picture, its size the picture size that the
// decoder is given) behind `type_word`, as the shortest record sequence that
// decodes back to it. nullopt when the picture's last byte is set: the
// decoder drops a run that reaches the end of the picture, so such a byte
// cannot be stored.
std::optional<std::vector<std::uint8_t>> EncodeCompressed(std::span<const std::uint8_t> picture,
                                                          std::uint16_t type_word);

}  // namespace zorivan
