// The encoder of compressed picture files: the TypeWord, then records of
// (zero bytes to skip, literal count, literal bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace picture_maker {

// Encodes `picture` (a whole picture, its size the picture size) behind
// `type_word`. nullopt when the picture's last byte is set: the viewer drops
// a run that reaches the end of the picture, so such a byte cannot be stored.
std::optional<std::vector<std::uint8_t>> EncodeCompressed(std::span<const std::uint8_t> picture,
                                                          std::uint16_t type_word);

}  // namespace picture_maker
