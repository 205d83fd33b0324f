#include "convert/png_io.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "convert/host_file.h"

namespace trazconv {

namespace {

// Collects the PNG stream in memory, so the output is written in one go.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Nearest-neighbour source line of output line `y` of `height_out` lines.
int SourceLine(int y, int height_in, int height_out) {
  return static_cast<int>(static_cast<std::int64_t>(y) * height_in / height_out);
}

// libpng reports errors by a long jump; nothing with a destructor lives
// between the setjmp and the end of this function.
bool WritePng(int width, int height, int bit_depth, const png_color* colours, int colour_count,
              const std::uint8_t* const* rows, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendToVector, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, colour_count);
  // Palette images compress best unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePalettePng(int width, int height, int bit_depth, const std::vector<Rgb>& palette,
                     const std::vector<const std::uint8_t*>& rows, std::vector<std::uint8_t>& out) {
  std::array<png_color, 256> colours{};
  const std::size_t colour_count = std::min(palette.size(), colours.size());
  for (std::size_t i = 0; i < colour_count; ++i) {
    colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  }
  return WritePng(width, height, bit_depth, colours.data(), static_cast<int>(colour_count),
                  rows.data(), out);
}

bool EncodeRgbPng(int width, int height, const std::vector<std::uint8_t>& rgb,
                  std::vector<std::uint8_t>& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  png.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  const int ok = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  if (ok == 0) return false;
  png.resize(size);
  return true;
}

namespace {

int Luminance(const std::uint8_t* rgb) {
  return (2126 * rgb[0] + 7152 * rgb[1] + 722 * rgb[2]) / 10000;
}

// Packs a frame of the colours `first` (bit 0) and `second` (bit 1) only, one
// bit a pixel, eight pixels a byte; false at the first pixel of a third
// colour. A picture is mostly runs of eight equal pixels, which are matched
// whole.
bool PackTwoColours(const pc::Frame& frame, const Rgb& first, const Rgb& second,
                    std::vector<std::uint8_t>& packed, std::size_t row_bytes) {
  constexpr int kGroup = 8;
  std::array<std::uint8_t, kGroup * 3> all_first{};
  std::array<std::uint8_t, kGroup * 3> all_second{};
  for (int i = 0; i < kGroup; ++i) {
    std::memcpy(&all_first[i * 3], first.data(), 3);
    std::memcpy(&all_second[i * 3], second.data(), 3);
  }
  packed.assign(row_bytes * frame.height, 0);
  const std::uint8_t* pixel = frame.rgb.data();
  for (int y = 0; y < frame.height; ++y) {
    std::uint8_t* out = packed.data() + row_bytes * y;
    for (int x = 0; x < frame.width; x += kGroup) {
      const int count = std::min(kGroup, frame.width - x);
      if (count == kGroup && std::memcmp(pixel, all_first.data(), all_first.size()) == 0) {
        pixel += all_first.size();
        continue;
      }
      if (count == kGroup && std::memcmp(pixel, all_second.data(), all_second.size()) == 0) {
        out[x / kGroup] = 0xFF;
        pixel += all_second.size();
        continue;
      }
      std::uint8_t bits = 0;
      for (int i = 0; i < count; ++i, pixel += 3) {
        if (std::memcmp(pixel, first.data(), 3) == 0) continue;
        if (std::memcmp(pixel, second.data(), 3) != 0) return false;
        bits |= static_cast<std::uint8_t>(0x80u >> i);
      }
      out[x / kGroup] = bits;
    }
  }
  return true;
}

// Packs a frame of any colours by a palette that `first` and `second` open;
// false with `error` set beyond 256 colours.
bool PackByPalette(const pc::Frame& frame, std::vector<Rgb>& palette, int& bit_depth,
                   std::vector<std::uint8_t>& packed, std::size_t& row_bytes, std::string& error) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(frame.width) * frame.height);
  const std::uint8_t* pixel = frame.rgb.data();
  for (std::uint8_t& index : indices) {
    const Rgb colour = {pixel[0], pixel[1], pixel[2]};
    pixel += 3;
    auto found = std::find(palette.begin(), palette.end(), colour);
    if (found == palette.end()) {
      if (palette.size() == 256) {
        error = "more than 256 colours";
        return false;
      }
      found = palette.insert(palette.end(), colour);
    }
    index = static_cast<std::uint8_t>(found - palette.begin());
  }
  bit_depth = 8;
  for (int bits : {1, 2, 4}) {
    if (palette.size() <= (1u << bits)) {
      bit_depth = bits;
      break;
    }
  }
  row_bytes = (static_cast<std::size_t>(frame.width) * bit_depth + 7) / 8;
  packed.assign(row_bytes * frame.height, 0);
  const int per_byte = 8 / bit_depth;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * frame.width;
    std::uint8_t* out = packed.data() + row_bytes * y;
    for (int x = 0; x < frame.width; ++x) {
      const int shift = 8 - bit_depth * (x % per_byte + 1);
      out[x / per_byte] |= static_cast<std::uint8_t>(in[x] << shift);
    }
  }
  return true;
}

}  // namespace

bool EncodePng(const pc::Frame& frame, const Rgb& first, const Rgb& second, bool aspect,
               std::vector<std::uint8_t>& png, std::string& error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    error = "nothing to write: the picture is empty";
    return false;
  }
  std::vector<Rgb> palette = {first, second};
  int bit_depth = 1;
  std::size_t row_bytes = (static_cast<std::size_t>(frame.width) + 7) / 8;
  std::vector<std::uint8_t> packed;
  if (!PackTwoColours(frame, first, second, packed, row_bytes) &&
      !PackByPalette(frame, palette, bit_depth, packed, row_bytes, error)) {
    return false;
  }

  int height = frame.height;
  if (aspect && frame.aspect_x > 0) {
    height = std::max(frame.height, (frame.width * frame.aspect_y + frame.aspect_x / 2) /
                                        frame.aspect_x);
  }
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[y] = packed.data() + row_bytes * SourceLine(y, frame.height, height);
  }

  png.clear();
  if (!WritePalettePng(frame.width, height, bit_depth, palette, rows, png)) {
    error = "libpng could not encode the image";
    return false;
  }
  return true;
}

namespace {

// Largest PNG file read: far beyond any image of a picture's size, yet a
// bound on what a wrong file makes us hold in memory.
constexpr std::size_t kMostPngBytes = std::size_t{64} << 20;
// Largest ancillary chunk libpng keeps in memory.
constexpr png_alloc_size_t kMostChunkBytes = png_alloc_size_t{1} << 20;

// Ancillary chunks of no use to the reading, each name followed by a NUL
// as libpng wants them.
constexpr png_byte kSkippedChunks[] =
    "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0pCAL\0sCAL\0eXIf\0hIST\0sBIT\0bKGD\0pHYs\0oFFs\0"
    "tIME\0cHRM\0gAMA\0sRGB";

// The length and name fields of a chunk, and its checksum.
constexpr std::size_t kChunkFrameBytes = 12;
constexpr std::size_t kSignatureBytes = 8;

// Checks that every chunk up to IEND lies within the file, before libpng,
// which allocates a chunk's length before it reads the chunk, sees one.
bool ChunksFit(std::span<const std::uint8_t> bytes, std::string& error) {
  std::size_t at = kSignatureBytes;
  while (bytes.size() - at >= kChunkFrameBytes) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) |
                                 (std::uint32_t{bytes[at + 1]} << 16) |
                                 (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    const std::string name(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (length > bytes.size() - at - kChunkFrameBytes) {
      error = "unreadable PNG: a chunk of " + std::to_string(length) +
              " bytes is longer than the file";
      return false;
    }
    at += kChunkFrameBytes + length;
    if (name == "IEND") break;
  }
  return true;
}

// What the libpng part of a read fills in. It lives outside the function
// that calls setjmp, so that a long jump leaves nothing half-destroyed.
struct PngRead {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  PngChecksums checksums = PngChecksums::kVerify;
  std::string error;          // libpng's message when it fails
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool wrong_size = false;    // header read, pixels not
  bool palette = false;
  int palette_entries = 0;
  std::array<Rgb, 256> colours{};
  std::array<std::uint8_t, 256> alpha{};  // of each palette entry
  // Palette images: one index a pixel; others: RGBA, 8 bits a channel.
  std::vector<std::uint8_t> pixels;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (read->bytes.size() - read->position < length) png_error(png, "the file ends early");
  std::memcpy(out, read->bytes.data() + read->position, length);
  read->position += length;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngRead*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part: header, palette and pixels into `read`. Nothing with a
// destructor lives in this function (libpng reports errors by a long jump).
bool DecodePng(PngRead& read, int width, int height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &read, ReadFromMemory);
  png_set_chunk_malloc_max(png, kMostChunkBytes);
  // Chunks that say nothing of the pixels as read here are skipped unread
  // rather than held in memory and parsed.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              static_cast<int>(sizeof kSkippedChunks / 5));
  if (read.checksums == PngChecksums::kIgnore) {
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  }
  png_read_info(png, info);
  read.width = png_get_image_width(png, info);
  read.height = png_get_image_height(png, info);
  if (read.width != static_cast<png_uint_32>(width) ||
      read.height != static_cast<png_uint_32>(height)) {
    read.wrong_size = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  const int colour_type = png_get_color_type(png, info);
  read.palette = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (read.palette) {
    png_colorp colours = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &colours, &entries) == 0) png_error(png, "no palette");
    read.palette_entries = entries;
    for (int i = 0; i < entries && i < 256; ++i) {
      read.colours[static_cast<std::size_t>(i)] = {colours[i].red, colours[i].green,
                                                   colours[i].blue};
    }
    read.alpha.fill(0xFF);
    png_bytep alpha = nullptr;
    int alpha_entries = 0;
    if (png_get_tRNS(png, info, &alpha, &alpha_entries, nullptr) != 0 && alpha != nullptr) {
      for (int i = 0; i < alpha_entries && i < 256; ++i) {
        read.alpha[static_cast<std::size_t>(i)] = alpha[i];
      }
    }
    // One byte a pixel, the index as it is.
    png_set_packing(png);
  } else {
    // 8 bits a channel by rounding (never a gamma conversion: the rule is
    // on the values as stored), grey made RGB, transparency an alpha channel.
    png_set_scale_16(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::size_t pixel_bytes = read.palette ? 1 : 4;
  if (row_bytes != static_cast<std::size_t>(width) * pixel_bytes) {
    png_error(png, "unexpected row layout");
  }
  read.pixels.resize(row_bytes * static_cast<std::size_t>(height));
  for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
    for (int y = 0; y < height; ++y) {
      png_read_row(png, read.pixels.data() + row_bytes * static_cast<std::size_t>(y), nullptr);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

ReadStatus ReadPngBytes(std::span<const std::uint8_t> bytes, int width, int height,
                        BitImage& image, std::string& error, PngChecksums checksums) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    error = "not a PNG image";
    return ReadStatus::kError;
  }
  if (!ChunksFit(bytes, error)) return ReadStatus::kError;
  PngRead read;
  read.bytes = bytes;
  read.checksums = checksums;
  if (!DecodePng(read, width, height)) {
    error = "unreadable PNG: " + (read.error.empty() ? std::string("out of memory") : read.error);
    return ReadStatus::kError;
  }
  image.width = static_cast<int>(read.width);
  image.height = static_cast<int>(read.height);
  if (read.wrong_size) return ReadStatus::kWrongSize;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.set.assign(pixels, 0);

  std::vector<std::uint8_t> rgb(pixels * 3);
  if (read.palette) {
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t index = read.pixels[i];
      if (index >= read.palette_entries) {
        error = "pixel (" + std::to_string(i % static_cast<std::size_t>(width)) + ", " +
                std::to_string(i / static_cast<std::size_t>(width)) + ") has palette index " +
                std::to_string(index) + ", beyond the palette's " +
                std::to_string(read.palette_entries) + " colours";
        return ReadStatus::kError;
      }
    }
    if (read.palette_entries <= 2) {
      // Our own two-colour PNGs: index 0 clear, index 1 set, whatever the
      // colours and their transparency.
      for (std::size_t i = 0; i < pixels; ++i) image.set[i] = read.pixels[i] == 1 ? 1 : 0;
      return ReadStatus::kOk;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t index = read.pixels[i];
      const unsigned alpha = read.alpha[index];
      for (int c = 0; c < 3; ++c) {
        rgb[i * 3 + c] = static_cast<std::uint8_t>((read.colours[index][c] * alpha + 127) / 255);
      }
    }
  } else {
    // Transparency composed on black.
    for (std::size_t i = 0; i < pixels; ++i) {
      const unsigned alpha = read.pixels[i * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        rgb[i * 3 + c] = static_cast<std::uint8_t>((read.pixels[i * 4 + c] * alpha + 127) / 255);
      }
    }
  }
  // Two colours map directly, the brighter one set; more by the threshold.
  std::vector<Rgb> colours;
  for (std::size_t i = 0; i < pixels && colours.size() <= 2; ++i) {
    const Rgb colour = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
      colours.push_back(colour);
    }
  }
  if (colours.size() == 2) {
    const int a = Luminance(colours[0].data());
    const int b = Luminance(colours[1].data());
    const Rgb bright = (a > b || (a == b && colours[0] > colours[1])) ? colours[0] : colours[1];
    for (std::size_t i = 0; i < pixels; ++i) {
      image.set[i] = Rgb{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]} == bright ? 1 : 0;
    }
    return ReadStatus::kOk;
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    image.set[i] = Luminance(&rgb[i * 3]) >= kSetLuminance ? 1 : 0;
  }
  return ReadStatus::kOk;
}

ReadStatus ReadPng(const std::string& path, int width, int height, BitImage& image,
                   std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, kMostPngBytes, bytes, error)) return ReadStatus::kError;
  return ReadPngBytes(bytes, width, height, image, error, PngChecksums::kVerify);
}

}  // namespace trazconv
