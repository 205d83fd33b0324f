#include "platform/heap/heap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "platform/runtime/runtime.h"

namespace pc {

namespace {

// Buffer sizes a picture slot can own, one of each adapter kind.
constexpr std::size_t kSlotBufferBytes = 32767 + 16385 + 32767 + 38560;
constexpr std::size_t kSlotCount = 10;
constexpr std::size_t kLoadBufferBytes = 50001;
// The head room the viewer keeps free above a buffer it allocates.
constexpr std::size_t kHeadRoomBytes = 10000;
// Room for the run-time's own small blocks beyond the buffers; a DOS
// machine had a little more than the programs' sum, too.
constexpr std::size_t kSlackBytes = 16 * 1024;
// "Invalid pointer operation": freeing a block the heap did not give out.
constexpr int kInvalidPointer = 204;
// PC_HEAP beyond this is refused rather than left to fail in the host.
constexpr std::size_t kMaxHeapBytes = std::size_t{1} << 30;

}  // namespace

std::size_t DefaultHeapBytes() {
  return kSlotCount * kSlotBufferBytes + kLoadBufferBytes + kGraphicsDriverBytes + kHeadRoomBytes +
         kSlackBytes;
}

namespace {

// A zero-filled arena of `bytes` whose pages the host supplies when first
// touched; nullptr for an empty one.
std::uint8_t* MapArena(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* arena = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (arena == MAP_FAILED) {
    // As a failed allocation of the arena would: the machine cannot be built.
    std::fprintf(stderr, "heap: cannot reserve %zu bytes of address space\n", bytes);
    std::abort();
  }
  return static_cast<std::uint8_t*>(arena);
}

}  // namespace

void Heap::ArenaUnmap::operator()(std::uint8_t* arena) const {
  if (arena != nullptr) munmap(arena, bytes);
}

Heap::Heap(std::size_t capacity_bytes)
    : capacity_bytes_(capacity_bytes),
      arena_(MapArena(capacity_bytes), ArenaUnmap{capacity_bytes}) {
  if (capacity_bytes_ > 0) free_.emplace(0, capacity_bytes_);
}

std::span<std::uint8_t> Heap::Allocate(std::size_t size_bytes) {
  ++allocation_count_;
  if (size_bytes == 0) return {};
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    auto [offset, size] = *it;
    if (size < size_bytes) continue;
    free_.erase(it);
    if (size > size_bytes) free_.emplace(offset + size_bytes, size - size_bytes);
    used_.emplace(offset, size_bytes);
    return {arena_.get() + offset, size_bytes};
  }
  RunError(error::kHeapOverflow);
}

void Heap::Free(std::span<std::uint8_t> block) {
  if (block.empty()) return;
  std::less<const std::uint8_t*> before;
  const std::uint8_t* start = arena_.get();
  if (before(block.data(), start) || !before(block.data(), start + capacity_bytes_)) {
    RunError(kInvalidPointer);
  }
  std::size_t offset = static_cast<std::size_t>(block.data() - start);
  auto used = used_.find(offset);
  if (used == used_.end() || used->second != block.size()) RunError(kInvalidPointer);
  used_.erase(used);

  std::size_t size = block.size();
  auto next = free_.lower_bound(offset);
  if (next != free_.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == offset) {
      offset = previous->first;
      size += previous->second;
      free_.erase(previous);
    }
  }
  if (next != free_.end() && offset + size == next->first) {
    size += next->second;
    free_.erase(next);
  }
  free_.emplace(offset, size);
}

std::size_t Heap::LargestFreeBlock() const {
  std::size_t largest = 0;
  for (const auto& [offset, size] : free_) largest = std::max(largest, size);
  return largest;
}

std::size_t Heap::FreeBytes() const {
  std::size_t total = 0;
  for (const auto& [offset, size] : free_) total += size;
  return total;
}

std::optional<std::size_t> HeapBytesFromEnvironment(std::string& error) {
  const char* value = std::getenv("PC_HEAP");
  if (value == nullptr) return DefaultHeapBytes();
  return ParseHeapBytes(value, error);
}

std::optional<std::size_t> ParseHeapBytes(std::string_view text, std::string& error) {
  std::size_t bytes = 0;
  bool valid = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9' || bytes > kMaxHeapBytes) {
      valid = false;
      break;
    }
    bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!valid || bytes > kMaxHeapBytes) {
    error = "PC_HEAP must be a number of bytes from 0 to " + std::to_string(kMaxHeapBytes) +
            ", not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pc
