#include "picture/picture_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "picture/picture_format.h"

namespace zorivan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The cheapest record sequence by brute force over every record (skip,
// count): slow, but plainly right.
std::size_t ShortestByBruteForce(const Bytes& picture) {
  std::size_t end = picture.size();
  while (end > 0 && picture[end - 1] == 0) --end;
  const std::size_t kInfinite = std::numeric_limits<std::size_t>::max() / 2;
  std::vector<std::size_t> cost(end + 1, kInfinite);
  cost[0] = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (cost[i] == kInfinite) continue;
    for (std::size_t skip = 0; skip <= 255 && i + skip <= end; ++skip) {
      if (skip > 0 && picture[i + skip - 1] != 0) break;
      for (std::size_t count = skip == 0 ? 1 : 0; count <= 255 && i + skip + count <= end;
           ++count) {
        std::size_t& to = cost[i + skip + count];
        to = std::min(to, cost[i] + 2 + count);
      }
    }
  }
  return 2 + cost[end];
}

// Pictures of `size` bytes with zero runs of every length, so that skips,
// literals and the choice between them all come up.
Bytes RandomPicture(std::mt19937& random, std::size_t size) {
  Bytes picture(size, 0);
  std::uniform_int_distribution<int> run(0, 300);
  std::uniform_int_distribution<int> byte(1, 255);
  std::bernoulli_distribution zeros(0.5);
  for (std::size_t i = 0; i + 1 < size;) {
    const std::size_t length = std::min<std::size_t>(run(random) % (zeros(random) ? 301 : 6),
                                                     size - 1 - i);
    if (zeros(random)) {
      i += length;
    } else {
      for (std::size_t k = 0; k < length && i + 1 < size; ++k) picture[i++] = byte(random);
    }
    if (length == 0) ++i;
  }
  return picture;
}

TEST(EncodeCompressed, Records_ByTable) {
  struct Case {
    const char* name;
    Bytes picture;
    Bytes encoded;  // after the TypeWord
  };
  Bytes long_zero_run(600, 0);
  long_zero_run[520] = 9;
  long_zero_run.push_back(0);
  Bytes long_literal(300, 5);
  long_literal.push_back(0);
  Bytes long_literal_encoded = {0, 255};
  long_literal_encoded.insert(long_literal_encoded.end(), 255, 5);
  long_literal_encoded.insert(long_literal_encoded.end(), {0, 45});
  long_literal_encoded.insert(long_literal_encoded.end(), 45, 5);
  const Case cases[] = {
      {"AllZero_NoRecords", Bytes(64, 0), {}},
      {"SkipThenLiteral", {0, 0, 0, 7, 8, 0, 0}, {3, 2, 7, 8}},
      {"ShortZeroRunInsideLiteral", {1, 0, 0, 2, 0, 0, 0, 0, 3, 0}, {0, 4, 1, 0, 0, 2, 4, 1, 3}},
      // One zero costs one byte inside a literal, two as a new record's skip.
      {"OneZeroInsideLiteral", {1, 0, 2, 0, 0, 0, 0, 3, 0}, {0, 3, 1, 0, 2, 4, 1, 3}},
      {"SkipOver255_PureSkipRecords", long_zero_run, {255, 0, 255, 0, 10, 1, 9}},
      {"LiteralOver255_Split", long_literal, long_literal_encoded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected(2 + c.encoded.size());
    expected[0] = 0x9F;  // TypeWord 38559, least significant byte first
    expected[1] = 0x96;
    std::copy(c.encoded.begin(), c.encoded.end(), expected.begin() + 2);
    EXPECT_EQ(EncodeCompressed(c.picture, 38559), expected);
  }
}

TEST(EncodeCompressed, LastByteSet_Refused) {
  Bytes picture(16, 0);
  picture.back() = 1;
  EXPECT_EQ(EncodeCompressed(picture, 16384), std::nullopt);
}

TEST(EncodeCompressed, RandomPictures_DecodeBackToTheSameBytes) {
  std::mt19937 random(12345);
  for (std::int32_t size : {16384, 32767, 38559}) {
    for (int round = 0; round < 20; ++round) {
      const Bytes picture = RandomPicture(random, static_cast<std::size_t>(size));
      const auto encoded = EncodeCompressed(picture, static_cast<std::uint16_t>(size));
      ASSERT_TRUE(encoded.has_value());
      Bytes decoded(picture.size(), 0xEE);
      DecodeCompressed(*encoded, size, decoded);
      ASSERT_TRUE(decoded == picture) << "size " << size << " round " << round;
    }
  }
}

TEST(EncodeCompressed, RandomPictures_AsShortAsTheBruteForceOptimum) {
  std::mt19937 random(777);
  for (int round = 0; round < 12; ++round) {
    const Bytes picture = RandomPicture(random, 700);
    const auto encoded = EncodeCompressed(picture, 38559);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->size(), ShortestByBruteForce(picture)) << "round " << round;
  }
}

TEST(EncodeCompressed, ZeroRunCheaperAsLiteral_StaysInTheLiteral) {
  // Two zeros between literals: a new record costs two bytes, the zeros two
  // as well; one zero is cheaper inside the literal.
  const Bytes picture = {5, 0, 6, 0, 0};
  EXPECT_EQ(EncodeCompressed(picture, 38559), (Bytes{0x9F, 0x96, 0, 3, 5, 0, 6}));
}

}  // namespace
}  // namespace zorivan
