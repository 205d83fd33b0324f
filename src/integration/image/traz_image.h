// A TRAZ picture file's bytes made into an RGB image, with the project's own
// decoder and the adapter's render: what the desktop plugins hand to the
// image libraries, pixel for pixel the frame ZORIVAN shows (one image pixel
// per adapter pixel).
//
//   TrazImage image;
//   std::string error;
//   if (DecodeTrazImage(bytes, TrazForm::kCompressed, ConfiguredMachine(places), image, error))
//     ... image.width, image.height, image.rgb ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "integration/config/machine_config.h"

namespace integration {

// Raw (`.pic`, no header: the length tells the kind) or compressed (`.cmp`:
// a TypeWord, then records). Only the name tells them apart.
enum class TrazForm { kRaw, kCompressed };

// The longest file of each form, so that a reader can refuse anything longer
// at once: a raw picture is exactly 16384, 32767, 38399, 38500 or 38559 bytes;
// a compressed one is counted in 16 bits (the viewer reads at most 50000 of
// its bytes), so no file the plotting program writes is longer than 65535.
inline constexpr std::size_t kLongestRawBytes = 38559;
inline constexpr std::size_t kLongestCompressedBytes = 65535;
constexpr std::size_t LongestFileBytes(TrazForm form) {
  return form == TrazForm::kRaw ? kLongestRawBytes : kLongestCompressedBytes;
}

// Whether `bytes` read as a whole compressed picture: no longer than the
// longest, a TypeWord of a picture kind, and records (skip, count, count
// bytes) that end exactly where the bytes do. For readers that are given no
// name: a file of another format meets all three by chance only very rarely.
// A raw picture has nothing of the kind to go by (only its length), so it is
// never told by its contents.
bool LooksLikeCompressedPicture(std::span<const std::uint8_t> bytes);

// An RGB image: rows of width * 3 bytes, top row first.
struct TrazImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

// Decodes the whole file `bytes` of `form`. The kind comes from the file
// (its TypeWord); a Hercules-or-EGA picture, which carries no mark of its
// adapter, is Hercules on a "hercules" machine and EGA on any other. The
// colours of EGA and VGA pictures are `machine`'s. False with `error` set
// (in words a person can act on) when the bytes are no picture.
bool DecodeTrazImage(std::span<const std::uint8_t> bytes, TrazForm form,
                     const MachineConfig& machine, TrazImage& image, std::string& error);

}  // namespace integration
