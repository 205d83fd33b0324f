// The compressed-picture decoder against a plain decoder that follows the
// format's steps one by one, over random files: offsets that wrap, runs
// dropped at the end of the picture, records cut by the end of the bytes,
// and pictures and destinations of odd sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "picture/picture_format.h"

namespace zorivan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The steps as the format states them: clear the picture, then for each
// record add the skip, copy the literals when the run ends before the
// picture's size, add the count. A record cut by the end of the bytes ends
// the decoding and copies nothing.
void ReferenceDecode(const Bytes& bytes, std::int32_t picture_bytes, Bytes& destination) {
  const std::size_t size = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(picture_bytes, 0)), destination.size());
  std::fill_n(destination.begin(), size, std::uint8_t{0});
  std::uint16_t t = 0;
  std::size_t p = 2;
  while (p < bytes.size()) {
    if (p + 1 >= bytes.size()) break;
    const std::uint8_t s = bytes[p];
    const std::uint8_t c = bytes[p + 1];
    t = static_cast<std::uint16_t>(t + s);
    if (p + 2 + c > bytes.size()) break;
    if (static_cast<std::size_t>(t) + c < size) {
      for (std::size_t i = 0; i < c; ++i) destination[t + i] = bytes[p + 2 + i];
    }
    t = static_cast<std::uint16_t>(t + c);
    p += 2 + c;
  }
}

// A random compressed file: records whose skips and counts mix the small
// values of real pictures with long ones, runs of 255-byte skips that carry
// the offset round 65536, and an end that may cut the last record.
Bytes RandomFile(std::mt19937& random, std::size_t records) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> small(0, 40);
  std::uniform_int_distribution<int> pick(0, 99);
  Bytes file = {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random))};
  for (std::size_t r = 0; r < records; ++r) {
    const int kind = pick(random);
    std::uint8_t skip = 0;
    std::uint8_t count = 0;
    if (kind < 3) {
      // A stretch of pure skips: 200 to 300 of them pass the wrap.
      const int skips = 200 + pick(random);
      for (int i = 0; i < skips; ++i) file.insert(file.end(), {255, 0});
      continue;
    }
    if (kind < 60) {
      skip = static_cast<std::uint8_t>(small(random));
      count = static_cast<std::uint8_t>(small(random));
    } else {
      skip = static_cast<std::uint8_t>(byte(random));
      count = static_cast<std::uint8_t>(byte(random));
    }
    file.push_back(skip);
    file.push_back(count);
    for (int i = 0; i < count; ++i) file.push_back(static_cast<std::uint8_t>(byte(random)));
  }
  // Cut anywhere in the last few bytes, or not at all.
  const int cut = pick(random) % 8;
  if (pick(random) < 30) file.resize(file.size() - std::min<std::size_t>(cut, file.size()));
  return file;
}

TEST(DecodeCompressed, RandomFiles_DecodeAsTheFormatsStepsDo) {
  std::mt19937 random(20261212);
  // The adapters' picture sizes, and small odd ones around the block sizes.
  const std::int32_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 33, 47, 100, 255, 16384, 32767, 38559};
  std::uniform_int_distribution<int> records(0, 400);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int round = 0; round < 3'000; ++round) {
    const Bytes file = RandomFile(random, static_cast<std::size_t>(records(random)));
    const std::int32_t picture_bytes = sizes[static_cast<std::size_t>(round) % std::size(sizes)];
    // The destination: the picture's size, larger, or (as a caller may get
    // it wrong) smaller; filled with a mark so that untouched bytes show.
    std::size_t destination_bytes = static_cast<std::size_t>(picture_bytes);
    const int shape = pick(random);
    if (shape < 20) destination_bytes += 1 + static_cast<std::size_t>(pick(random));
    if (shape >= 90) destination_bytes /= 2;
    Bytes expected(destination_bytes, 0xEE);
    Bytes got(destination_bytes, 0xEE);
    ReferenceDecode(file, picture_bytes, expected);
    DecodeCompressed(file, picture_bytes, got);
    ASSERT_EQ(got, expected) << "round " << round << ", picture " << picture_bytes
                             << " bytes, file " << file.size() << " bytes";
  }
}

// Runs that spill their fixed-size blocks past their end, followed by a
// wrap that writes below them again: the spill must never survive.
TEST(DecodeCompressed, WrapAfterSpillingRuns_LeavesNoSpill) {
  Bytes file = {0, 0};
  file.insert(file.end(), {0, 3, 'a', 'b', 'c'});                   // 0..2, a block spills to 31
  file.insert(file.end(), {10, 1, 'd'});                            // 13
  for (int i = 0; i < 257; ++i) file.insert(file.end(), {255, 0});  // back to 14 + 65535 = 13
  file.insert(file.end(), {0, 2, 'x', 'y'});          // 13..14, below what was written
  for (int i = 0; i < 40; ++i) file.push_back(0x55);  // input room for the blocks
  Bytes expected(64, 0);
  ReferenceDecode(file, 64, expected);
  Bytes got(64, 0xEE);
  DecodeCompressed(file, 64, got);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got[13], 'x');
  EXPECT_EQ(got[14], 'y');
  EXPECT_EQ(got[3], 0);
}

}  // namespace
}  // namespace zorivan
