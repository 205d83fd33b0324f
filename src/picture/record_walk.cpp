/*
 * Walks a compressed file's records the way the decoder does, without decoding, and counts what
 * the decoder drops: runs that reach the picture's end, and a last record cut short.
 */
#include "picture/record_walk.h"

namespace zorivan {

namespace {

constexpr std::size_t kTypeWordBytes = 2;
constexpr std::size_t kRecordHeaderBytes = 2;  // skip, count

}  // namespace

RecordWalk WalkRecords(std::span<const std::uint8_t> bytes, std::int32_t picture_bytes) {
  RecordWalk walk;
  const std::size_t size = picture_bytes < 0 ? 0 : static_cast<std::size_t>(picture_bytes);
  std::uint16_t offset = 0;  // a 16-bit count, as in the decoder
  std::size_t position = kTypeWordBytes;
  while (position < bytes.size()) {
    const std::size_t left = bytes.size() - position;
    // Mirrors the decoder's two stops: a missing count byte, or literal bytes past the end; with
    // count 10 and 5 bytes left, cut_short_bytes is 5.
    if (left < kRecordHeaderBytes || left < kRecordHeaderBytes + bytes[position + 1]) {
      walk.cut_short = true;
      walk.cut_short_bytes = left;
      break;
    }
    const std::uint8_t skip = bytes[position];
    const std::uint8_t count = bytes[position + 1];
    ++walk.records;
    offset = static_cast<std::uint16_t>(offset + skip);
    // Example: size 16384, offset 16380, count 4 reaches 16384, so the run is dropped; an empty
    // run loses nothing and is not counted.
    if (count > 0 && static_cast<std::size_t>(offset) + count >= size) {
      ++walk.dropped_runs;
      walk.dropped_run_bytes += count;
    }
    offset = static_cast<std::uint16_t>(offset + count);
    position += kRecordHeaderBytes + count;
  }
  return walk;
}

}  // namespace zorivan
