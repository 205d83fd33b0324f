// The reference decoder the decoder target checks against: its own worked
// examples, so that it cannot agree with the viewer's decoder on a mistake.
#include "reference_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fuzzing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kEgaBytes = 32767;

TEST(ReferenceDecode, TypeWordOnly_AllZero) {
  EXPECT_EQ(ReferenceDecode({0xFF, 0x7F}, kEgaBytes), Bytes(kEgaBytes, 0));
}

TEST(ReferenceDecode, SkipThenCopy_BytesAtTheirOffsets) {
  const Bytes file = {0xFF, 0x7F, 10, 3, 'A', 'B', 'C', 0, 2, 'D', 'E'};
  Bytes expected(kEgaBytes, 0);
  for (int i = 0; i < 5; ++i) expected[10 + i] = static_cast<std::uint8_t>("ABCDE"[i]);
  EXPECT_EQ(ReferenceDecode(file, kEgaBytes), expected);
}

TEST(ReferenceDecode, PureSkip_MovesWithoutCopying) {
  const Bytes file = {0x00, 0x40, 255, 0, 0, 1, 'X'};
  const Bytes picture = ReferenceDecode(file, 16384);
  EXPECT_EQ(picture[255], 'X');
  EXPECT_EQ(picture[254], 0);
}

TEST(ReferenceDecode, RunEndingAtThePictureEnd_DroppedOneShorterCopied) {
  // Offsets 0..9 of a 10-byte picture: a run to offset 10 is dropped whole.
  EXPECT_EQ(ReferenceDecode({0, 0, 8, 2, 'a', 'b'}, 10), Bytes(10, 0));
  Bytes expected(10, 0);
  expected[8] = 'a';
  EXPECT_EQ(ReferenceDecode({0, 0, 8, 1, 'a'}, 10), expected);
}

TEST(ReferenceDecode, RecordCutShort_CopiesNothingOfIt) {
  EXPECT_EQ(ReferenceDecode({0, 0, 1, 3, 'a', 'b'}, 10), Bytes(10, 0));
  EXPECT_EQ(ReferenceDecode({0, 0, 1}, 10), Bytes(10, 0));
}

TEST(ReferenceDecode, OffsetWrapsAt65536) {
  // 257 records of (255 skip, 0 count) pass 65535; one more skip of 2 gives
  // offset 1 after the wrap.
  Bytes file = {0, 0};
  for (int i = 0; i < 257; ++i) {
    file.push_back(255);
    file.push_back(0);
  }
  file.insert(file.end(), {2, 1, 'w'});
  const Bytes picture = ReferenceDecode(file, 100);
  EXPECT_EQ(picture[(257 * 255 + 2) % 65536], 'w');
}

}  // namespace
}  // namespace fuzzing
