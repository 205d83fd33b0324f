// trazconv's PNG input: any bytes read as an image of the size its header
// says (checksums ignored, so that changes reach the decoder) end in an
// image of one bit a pixel or a refusal; an image read is written back as a
// two-colour PNG that reads as the same bits; and an 8-bit grey image that
// libpng's simplified reader (a second, independent path) also reads has
// exactly the bits the rule gives from its grey levels.
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "convert/png_io.h"

namespace {

// Images larger than this are read as a size they do not have, so that a
// run stays short; the header alone is then read.
constexpr std::uint32_t kMostPixels = 1u << 18;
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 200;

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

bool Contains(std::span<const std::uint8_t> data, std::string_view chunk) {
  return std::search(data.begin(), data.end(), chunk.begin(), chunk.end()) != data.end();
}

// The bits of an 8-bit grey image by the rule, from libpng's simplified
// reader; false when that reader refuses the image.
bool ReferenceGrey(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& set) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data.data(), data.size()) == 0) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  std::vector<std::uint8_t> levels;
  for (std::uint8_t level : grey) {
    if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
    if (levels.size() > 2) break;
  }
  set.resize(grey.size());
  for (std::size_t i = 0; i < grey.size(); ++i) {
    // Grey's luminance is its level; of two levels the brighter is set.
    set[i] = levels.size() == 2 ? grey[i] == std::max(levels[0], levels[1])
                                : grey[i] >= trazconv::kSetLuminance;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The size the header gives: signature (8), IHDR length and name (8),
  // then width and height.
  int width = kFallbackWidth;
  int height = kFallbackHeight;
  if (size >= 24) {
    const std::uint32_t w = BigEndian32(data + 16);
    const std::uint32_t h = BigEndian32(data + 20);
    if (w > 0 && h > 0 && w <= kMostPixels && h <= kMostPixels &&
        std::uint64_t{w} * h <= kMostPixels) {
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    }
  }
  trazconv::BitImage image;
  std::string error;
  const trazconv::ReadStatus status = trazconv::ReadPngBytes(
      bytes, width, height, image, error, trazconv::PngChecksums::kIgnore);
  if (status == trazconv::ReadStatus::kError) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (status == trazconv::ReadStatus::kWrongSize) {
    if (image.width == width && image.height == height) std::abort();
    return 0;
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (image.width != width || image.height != height || image.set.size() != pixels) std::abort();
  if (std::any_of(image.set.begin(), image.set.end(), [](std::uint8_t bit) { return bit > 1; })) {
    std::abort();
  }

  // Written back as one bit a pixel, read again: the same bits.
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<std::uint8_t> packed(row_bytes * static_cast<std::size_t>(height), 0);
  std::vector<const std::uint8_t*> rows;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = packed.data() + row_bytes * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      if (image.set[static_cast<std::size_t>(y) * width + x]) {
        row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
    rows.push_back(row);
  }
  std::vector<std::uint8_t> png;
  if (!trazconv::WritePalettePng(width, height, 1, {{0, 0, 0}, {255, 255, 255}}, rows, png)) {
    std::abort();
  }
  trazconv::BitImage again;
  if (trazconv::ReadPngBytes(png, width, height, again, error) != trazconv::ReadStatus::kOk ||
      again.set != image.set) {
    std::abort();
  }

  // An 8-bit grey image without transparency or colour-space chunks (which
  // make the simplified reader convert): the same bits by the plain rule.
  if (size >= 26 && data[24] == 8 && data[25] == PNG_COLOR_TYPE_GRAY &&
      !Contains(bytes, "tRNS") && !Contains(bytes, "gAMA") && !Contains(bytes, "sRGB") &&
      !Contains(bytes, "iCCP") && !Contains(bytes, "cHRM")) {
    std::vector<std::uint8_t> expected;
    if (ReferenceGrey(bytes, expected) && expected != image.set) std::abort();
  }
  return 0;
}
