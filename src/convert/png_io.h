// PNG files: writing a rendered picture as a small palette PNG, and reading
// an image back as one-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/adapter/adapter.h"

namespace trazconv {

using Rgb = std::array<std::uint8_t, 3>;

// Encodes `frame` as a palette PNG with as few bits a pixel as its colours
// allow (one for a picture of two colours). `first` and `second` open the
// palette in that order, so that index 0 is a picture's clear colour and
// index 1 its set colour. With `aspect`, lines are repeated (nearest
// neighbour) up to the frame's monitor aspect, so one-pixel lines stay lines.
// False with `error` set when libpng fails.
bool EncodePng(const pc::Frame& frame, const Rgb& first, const Rgb& second, bool aspect,
               std::vector<std::uint8_t>& png, std::string& error);

// Writes a palette PNG in memory into `out`, unfiltered (palette images
// compress best so): `rows` are its `height` lines of `width` pixels of
// `bit_depth` bits each, `palette` its colours (at most 256). False when
// libpng fails.
bool WritePalettePng(int width, int height, int bit_depth, const std::vector<Rgb>& palette,
                     const std::vector<const std::uint8_t*>& rows, std::vector<std::uint8_t>& out);

// Encodes an RGB image (8 bits a channel) as a PNG, for speed over size.
// False when libpng fails.
bool EncodeRgbPng(int width, int height, const std::vector<std::uint8_t>& rgb,
                  std::vector<std::uint8_t>& png);

// An image read as one bit a pixel.
struct BitImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> set;  // width * height, 1 for a set pixel
};

// The luminance (0-255) at or above which a pixel of an image of more than
// two colours is set.
inline constexpr int kSetLuminance = 128;

// How reading a PNG went.
enum class ReadStatus { kOk, kWrongSize, kError };

// Whether a read checks the PNG's chunk and zlib checksums. Only a fuzzer
// ignores them, so that its changes reach the decoder.
enum class PngChecksums { kVerify, kIgnore };

// Reads the PNG in `bytes` as an image of `width` x `height`: a palette
// image of at most two entries maps index 1 to set, whatever its colours and
// their transparency; any other image is taken at 8 bits a channel (16-bit
// values rounded, no gamma conversion) with transparency composed on black,
// and if it then has two colours its brighter one is set, else pixels whose
// luminance (0.2126 R + 0.7152 G + 0.0722 B) is at least kSetLuminance.
// kWrongSize (with the image's width and height filled in, no pixels read)
// when its size differs; kError with `error` set when it is no PNG, cannot
// be decoded, or has a palette index beyond its palette.
ReadStatus ReadPngBytes(std::span<const std::uint8_t> bytes, int width, int height,
                        BitImage& image, std::string& error,
                        PngChecksums checksums = PngChecksums::kVerify);

// ReadPngBytes over the file at `path`, which must be a regular file (a FIFO
// or a device is refused without being opened for a blocking read).
ReadStatus ReadPng(const std::string& path, int width, int height, BitImage& image,
                   std::string& error);

}  // namespace trazconv
