// What the decoder of compressed pictures makes of a file's records: how
// many there are and which of them, or which of their bytes, it drops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorivan {

// The outcome of walking the records of a compressed file.
struct RecordWalk {
  std::size_t records = 0;             // complete records
  std::size_t dropped_runs = 0;        // literal runs that reach or pass the picture's end
  std::size_t dropped_run_bytes = 0;   // the literal bytes of those runs
  bool cut_short = false;              // the last record ends past the bytes used
  std::size_t cut_short_bytes = 0;     // bytes of that record present, header included
};

// Walks `bytes` (the bytes of a compressed file that count, TypeWord
// included) as the decoder does for a picture of `picture_bytes` bytes: the
// output offset wraps modulo 65536, a run with offset + count at or past the
// picture's end is dropped whole, and a last record cut short is dropped.
RecordWalk WalkRecords(std::span<const std::uint8_t> bytes, std::int32_t picture_bytes);

}  // namespace zorivan
