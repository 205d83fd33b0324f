/*
 * Checks WalkRecords, which scans the records after a two-byte type word. It counts the whole
 * records, the runs that would reach or pass the picture's end, and a trailing record too short to
 * finish. The table cases pin these counters. The other tests hold the walk against
 * DecodeCompressed, so that what the walk calls dropped or cut short is exactly what the decoder
 * leaves unwritten.
 */
#include "picture/record_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture/picture_format.h"

namespace zorivan {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the type word in front, so each case lists only the records that follow it.
Bytes WithTypeWord(Bytes records) {
  records.insert(records.begin(), {0x9F, 0x96});
  return records;
}

TEST(WalkRecords, Records_ByTable) {
  struct Case {
    const char* name;
    Bytes records;  // after the TypeWord
    std::int32_t picture_bytes;
    RecordWalk expected;
  };
  const Case cases[] = {
      {"TypeWordOnly", {}, 100, {}},
      {"TwoRecordsInside", {10, 3, 1, 2, 3, 0, 2, 4, 5}, 100, {2, 0, 0, false, 0}},
      {"PureSkip_NotADrop", {255, 0, 255, 0}, 100, {2, 0, 0, false, 0}},
      // t + c = S is dropped; one byte less is copied.
      {"RunEndingAtTheEnd_Dropped", {97, 3, 1, 2, 3}, 100, {1, 1, 3, false, 0}},
      {"RunEndingBeforeTheEnd_Kept", {96, 3, 1, 2, 3}, 100, {1, 0, 0, false, 0}},
      {"RunPastTheEnd_DroppedThenMore", {99, 2, 1, 2, 0, 1, 7}, 100, {2, 2, 3, false, 0}},
      {"CountByteMissing", {5, 1, 9, 4}, 100, {1, 0, 0, true, 1}},
      {"LiteralsCutShort", {5, 1, 9, 0, 4, 1, 2}, 100, {1, 0, 0, true, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each record is a skip byte, a count byte and that many literal bytes, and the offset
    // advances by skip plus count. In RunPastTheEnd, 99+2=101 passes 100, and the next run at
    // 101+1 does too: two runs, three bytes.
    const RecordWalk walk = WalkRecords(WithTypeWord(c.records), c.picture_bytes);
    EXPECT_EQ(walk.records, c.expected.records);
    EXPECT_EQ(walk.dropped_runs, c.expected.dropped_runs);
    EXPECT_EQ(walk.dropped_run_bytes, c.expected.dropped_run_bytes);
    EXPECT_EQ(walk.cut_short, c.expected.cut_short);
    EXPECT_EQ(walk.cut_short_bytes, c.expected.cut_short_bytes);
  }
}

TEST(WalkRecords, OffsetWrapsAt65536_LaterRunKeptAsTheDecoderKeepsIt) {
  Bytes records;
  for (int i = 0; i < 257; ++i) records.insert(records.end(), {255, 0});  // 65535
  // 257 skips of 255 reach 65535; one more skip makes 65536, which the offset holds as 0.
  records.insert(records.end(), {1, 2, 7, 8});  // wraps to 0: bytes at 0 and 1
  const Bytes file = WithTypeWord(records);
  const RecordWalk walk = WalkRecords(file, 100);
  EXPECT_EQ(walk.dropped_runs, 0u);
  Bytes picture(100, 0xEE);
  DecodeCompressed(file, 100, picture);
  EXPECT_EQ(picture[0], 7);
  EXPECT_EQ(picture[1], 8);
}

TEST(WalkRecords, DroppedRuns_AreTheBytesTheDecoderLeavesZero) {
  // Runs the walk calls dropped leave the picture zero, those it keeps land.
  const Bytes file = WithTypeWord({0, 2, 1, 1, 5, 4, 9, 9, 9, 9});
  Bytes picture(10, 0xEE);
  // The decoder leaves zeros over the 0xEE fill wherever nothing lands. The second run starts at
  // 2+5=7, and 7+4=11 passes 10.
  DecodeCompressed(file, 10, picture);
  EXPECT_EQ(picture, (Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  const RecordWalk walk = WalkRecords(file, 10);
  EXPECT_EQ(walk.dropped_runs, 1u);
  EXPECT_EQ(walk.dropped_run_bytes, 4u);
}

TEST(WalkRecords, CutShortRecord_LeavesThePictureAsTheDecoderDoes) {
  // The walk calls a cut-short last record dropped; the decoder must agree.
  const Bytes file = WithTypeWord({2, 1, 7, 0, 4, 8, 9});
  Bytes picture(10, 0xEE);
  DecodeCompressed(file, 10, picture);
  // The first record puts 7 at offset 2. The second starts at 3 and claims four bytes but brings
  // two, so none of it lands, and the walk counts the four bytes left over.
  EXPECT_EQ(picture, (Bytes{0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
  const RecordWalk walk = WalkRecords(file, 10);
  EXPECT_TRUE(walk.cut_short);
  EXPECT_EQ(walk.cut_short_bytes, 4u);
  EXPECT_EQ(walk.records, 1u);
}

}  // namespace
}  // namespace zorivan
