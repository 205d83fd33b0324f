// The program heap: one arena, first fit, and the largest free block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

// Bytes of the built-in graphics library driver taken while a CGA, EGA or VGA
// mode is on.
inline constexpr std::size_t kGraphicsDriverBytes = 6 * 1024;
// Default capacity: ten slots' buffers of every kind (32767 + 16385 + 32767 +
// 38560 each), the 50,001-byte load buffer, a graphics driver, and the 10,000
// bytes of head room the viewer's memory rule asks above a buffer, plus
// 16 KiB of slack for the programs' other small blocks.
std::size_t DefaultHeapBytes();

class Heap {
 public:
  explicit Heap(std::size_t capacity_bytes);

  // Allocates `size_bytes` (first fit, lowest address); run-time error 203 (heap overflow) when that is
  // more than the largest free block. Block bookkeeping lives outside the
  // arena, so a block costs exactly its size.
  std::span<std::uint8_t> Allocate(std::size_t size_bytes);
  // Returns a block given by Allocate, exactly as given; anything else (a
  // foreign or altered span, a second free) is run-time error 204, invalid
  // pointer operation. An empty span is ignored.
  void Free(std::span<std::uint8_t> block);
  // The largest block that could be allocated now in one piece.
  std::size_t LargestFreeBlock() const;
  // Total free bytes.
  std::size_t FreeBytes() const;
  std::size_t CapacityBytes() const { return capacity_bytes_; }
  // Number of Allocate calls so far (benchmarks check reuse with it).
  std::size_t AllocationCount() const { return allocation_count_; }

 private:
  // Returns the arena's pages to the host.
  struct ArenaUnmap {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* arena) const;
  };

  std::size_t capacity_bytes_ = 0;
  // An anonymous mapping: its pages read as zero and cost host memory only
  // once written, so a large heap costs what the program uses of it.
  std::unique_ptr<std::uint8_t, ArenaUnmap> arena_;
  std::map<std::size_t, std::size_t> free_;  // offset -> size, coalesced
  std::map<std::size_t, std::size_t> used_;  // offset -> size
  std::size_t allocation_count_ = 0;
};

// Capacity from PC_HEAP (decimal bytes, 0 to 1 GiB); nullopt with `error`
// set, naming PC_HEAP, when the value is malformed; DefaultHeapBytes() when
// unset.
std::optional<std::size_t> HeapBytesFromEnvironment(std::string& error);
// The same for a value given as text (PC_HEAP set to `text`).
std::optional<std::size_t> ParseHeapBytes(std::string_view text, std::string& error);

}  // namespace pc
