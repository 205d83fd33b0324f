// The raw and compressed picture file formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorivan {

// The most bytes of a compressed file that the loader reads, TypeWord
// included; the rest of a longer file does not count.
inline constexpr std::size_t kMaxCompressedRead = 50000;

// Compressed when the extension of the last component (from its first dot,
// cut to 4 characters) is ".CMP" in any case.
bool IsCompressedName(std::string_view file_name);

// PictureType of a TypeWord: "cga", "herc_ega" or "vga"; nullopt when the
// file is not a picture.
std::optional<std::string> ClassifyTypeWord(std::uint16_t type_word);

// Decodes the first `bytes.size()` bytes of a compressed file (TypeWord
// included) into `destination`, a picture of `picture_bytes` bytes. Never
// reads past `bytes`.
void DecodeCompressed(std::span<const std::uint8_t> bytes, std::int32_t picture_bytes,
                      std::span<std::uint8_t> destination);

}  // namespace zorivan
