/*
 * Tests the Heap allocator, a pool of fixed capacity that places blocks first-fit with no
 * bookkeeping bytes between them, and the helpers that size it from PC_HEAP. Failures show up as
 * ProgramEnd exceptions, so RunErrorOf runs an action and returns the exit code of the run-time
 * error it ended with. The tests trace capacity accounting, exact fits, fragmentation, merging of
 * neighbouring holes, first-fit reuse and refusal of foreign or altered spans. They also check
 * that a gibibyte heap costs host memory only for the pages written. HeapEnvironmentTest saves
 * PC_HEAP before each test and restores it afterwards, so the environment tests cannot leak into
 * one another.
 */
#include "platform/heap/heap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"

namespace pc {
namespace {

// The run-time error code an action ends the program with, or nullopt.
template <typename Action>
std::optional<int> RunErrorOf(Action action) {
  // Exceptions other than ProgramEnd pass through and fail the test. A ProgramEnd that is not an
  // error fails the expectation but still returns its code.
  try {
    action();
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.is_error);
    return end.exit_code;
  }
  // The action returned normally, so a caller comparing with an error code sees nullopt and fails.
  return std::nullopt;
}

TEST(Heap, FreshHeap_WholeCapacityIsOneFreeBlock) {
  Heap heap(1000);
  EXPECT_EQ(heap.CapacityBytes(), 1000u);
  EXPECT_EQ(heap.LargestFreeBlock(), 1000u);
  EXPECT_EQ(heap.FreeBytes(), 1000u);
}

TEST(Heap, ExactlyTheLargestBlock_Fits) {
  Heap heap(1000);
  std::span<std::uint8_t> a = heap.Allocate(400);
  std::span<std::uint8_t> b = heap.Allocate(600);  // exactly the rest
  EXPECT_EQ(a.size(), 400u);
  EXPECT_EQ(b.size(), 600u);
  EXPECT_EQ(b.data(), a.data() + 400);  // no bookkeeping between blocks
  // With 400 + 600 = 1000 taken, nothing is left, so both counters fall to zero.
  EXPECT_EQ(heap.LargestFreeBlock(), 0u);
  EXPECT_EQ(heap.FreeBytes(), 0u);
}

TEST(Heap, OneByteMoreThanLargestBlock_IsHeapOverflow) {
  Heap heap(1000);
  heap.Allocate(400);
  // The first 400 leave 600, so 601 ends the program with kHeapOverflow rather than returning a
  // short span.
  EXPECT_EQ(RunErrorOf([&] { heap.Allocate(601); }), error::kHeapOverflow);
  // The failed request took nothing.
  EXPECT_EQ(heap.LargestFreeBlock(), 600u);
  EXPECT_EQ(heap.Allocate(600).size(), 600u);
}

TEST(Heap, FreeSpaceSplitInTwo_LargeRequestFailsThoughTotalSuffices) {
  Heap heap(300);
  std::span<std::uint8_t> a = heap.Allocate(100);
  heap.Allocate(100);
  std::span<std::uint8_t> c = heap.Allocate(100);
  heap.Free(a);
  heap.Free(c);
  EXPECT_EQ(heap.FreeBytes(), 200u);
  EXPECT_EQ(heap.LargestFreeBlock(), 100u);
  // The holes at 0 and 200 add up to 200 but the middle block splits them. Allocation needs one
  // contiguous block, so 101 fails.
  EXPECT_EQ(RunErrorOf([&] { heap.Allocate(101); }), error::kHeapOverflow);
}

TEST(Heap, FragmentingPattern_LargestBlockAndCoalescing) {
  Heap heap(1000);
  std::vector<std::span<std::uint8_t>> blocks;
  // Ten blocks of 100 fill the 1000 bytes exactly, with block i at offset 100 * i.
  for (int i = 0; i < 10; ++i) blocks.push_back(heap.Allocate(100));
  // Free every other block: five holes of 100, none adjacent.
  for (int i = 0; i < 10; i += 2) heap.Free(blocks[i]);
  EXPECT_EQ(heap.FreeBytes(), 500u);
  EXPECT_EQ(heap.LargestFreeBlock(), 100u);
  // Freeing block 3 joins the holes of blocks 2, 3 and 4.
  heap.Free(blocks[3]);
  EXPECT_EQ(heap.LargestFreeBlock(), 300u);
  // Freeing block 1 joins the hole of block 0 with those of 2-4.
  heap.Free(blocks[1]);
  EXPECT_EQ(heap.LargestFreeBlock(), 500u);
  // Blocks 5 and 7 close the gaps around holes 6 and 8, so blocks 0 through 8 become one 900-byte
  // hole.
  heap.Free(blocks[5]);
  heap.Free(blocks[7]);
  EXPECT_EQ(heap.LargestFreeBlock(), 900u);  // block 9 still in use
  heap.Free(blocks[9]);
  // The last block merges the top of the heap back in, leaving one hole of the full capacity.
  EXPECT_EQ(heap.LargestFreeBlock(), 1000u);
  EXPECT_EQ(heap.FreeBytes(), 1000u);
}

TEST(Heap, FirstFit_ReusesLowestHoleThatFits) {
  Heap heap(1000);
  std::span<std::uint8_t> a = heap.Allocate(50);
  heap.Allocate(10);
  std::span<std::uint8_t> c = heap.Allocate(200);
  // This 10-byte block keeps c's hole apart from the 730 free bytes above, so c's hole stays at
  // exactly 200.
  heap.Allocate(10);
  heap.Free(a);
  heap.Free(c);
  // 120 does not fit the 50-byte hole at the bottom, so it takes c's place.
  EXPECT_EQ(heap.Allocate(120).data(), c.data());
  // 40 fits the first hole.
  EXPECT_EQ(heap.Allocate(40).data(), a.data());
}

TEST(Heap, BlocksAreWritableAndDisjoint) {
  Heap heap(64);
  std::span<std::uint8_t> a = heap.Allocate(32);
  std::span<std::uint8_t> b = heap.Allocate(32);
  // Each span gets a distinct pattern and both are read back, which would catch spans that overlap
  // or share storage.
  std::fill(a.begin(), a.end(), 0xAA);
  std::fill(b.begin(), b.end(), 0x55);
  for (std::uint8_t byte : a) EXPECT_EQ(byte, 0xAA);
  for (std::uint8_t byte : b) EXPECT_EQ(byte, 0x55);
}

TEST(Heap, ZeroBytes_TakesNothing) {
  Heap heap(0);
  // A zero-capacity heap still serves a zero-byte request and accepts an empty span to free. Only
  // a one-byte request overflows.
  EXPECT_TRUE(heap.Allocate(0).empty());
  heap.Free({});
  EXPECT_EQ(heap.LargestFreeBlock(), 0u);
  EXPECT_EQ(RunErrorOf([&] { heap.Allocate(1); }), error::kHeapOverflow);
}

TEST(Heap, AllocationCount_CountsCalls) {
  Heap heap(100);
  heap.Allocate(10);
  heap.Allocate(10);
  // The count follows calls, not bytes: two requests of 10 give 2.
  EXPECT_EQ(heap.AllocationCount(), 2u);
}

// Freeing what the heap did not give out is an invalid pointer operation
// rather than a corrupted free list.
TEST(Heap, FreeOfForeignOrAlteredBlock_IsInvalidPointer) {
  constexpr int kInvalidPointer = 204;
  Heap heap(100);
  std::span<std::uint8_t> a = heap.Allocate(40);
  std::uint8_t outside[8] = {};
  EXPECT_EQ(RunErrorOf([&] { heap.Free(outside); }), kInvalidPointer);
  // a.subspan(1) starts one byte inside the block. a.first(20) has the right start but the wrong
  // length. Both must be refused.
  EXPECT_EQ(RunErrorOf([&] { heap.Free(a.subspan(1)); }), kInvalidPointer);
  EXPECT_EQ(RunErrorOf([&] { heap.Free(a.first(20)); }), kInvalidPointer);
  heap.Free(a);
  EXPECT_EQ(RunErrorOf([&] { heap.Free(a); }), kInvalidPointer);  // twice
  // After the refused frees, the one real free still leaves all 100 bytes as a single hole.
  EXPECT_EQ(heap.LargestFreeBlock(), 100u);
}

// Pages of `block` the host holds in memory.
std::size_t ResidentPages(std::span<std::uint8_t> block) {
  const auto page_bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // mincore needs a page-aligned address, so the start is rounded down to a page boundary and the
  // length runs from there to the block's end. With 4096-byte pages, data at 0x10010 of size 0x20
  // gives start 0x10000, length 0x30 and one entry.
  const auto start = reinterpret_cast<std::uintptr_t>(block.data()) / page_bytes * page_bytes;
  const std::size_t length = reinterpret_cast<std::uintptr_t>(block.data()) + block.size() - start;
  std::vector<unsigned char> resident((length + page_bytes - 1) / page_bytes);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(start), length, resident.data()), 0);
  std::size_t count = 0;
  // Only bit 0 of each entry marks the page as resident.
  for (unsigned char page : resident) count += page & 1;
  return count;
}

TEST(Heap, LargeHeap_CostsHostMemoryOnlyForWhatIsWritten) {
  constexpr std::size_t kGiB = std::size_t{1} << 30;
  Heap heap(kGiB);
  // Asking for the whole capacity leaves no hole, so all spans the entire gibibyte.
  std::span<std::uint8_t> all = heap.Allocate(kGiB);
  // Untouched, the gibibyte is all but absent from memory...
  EXPECT_LT(ResidentPages(all), 16u);
  // ...reads as zero...
  EXPECT_EQ(all[0], 0);
  EXPECT_EQ(all[kGiB / 2], 0);
  EXPECT_EQ(all[kGiB - 1], 0);
  // ...and what is written is there.
  std::fill_n(all.begin(), 1 << 20, std::uint8_t{0xA5});
  EXPECT_EQ(all[(1 << 20) - 1], 0xA5);
  EXPECT_LT(ResidentPages(all), 1024u);
}

TEST(DefaultHeapBytes, HoldsTenSlotsLoadBufferDriverAndHeadRoom) {
  // The sum is ten times the four per-slot sizes, plus the single 50001-byte buffer, the driver
  // and 10000 bytes of head room. The default must cover it and exceed it by no more than 64 KiB.
  const std::size_t needed =
      10 * (32767 + 16385 + 32767 + 38560) + 50001 + kGraphicsDriverBytes + 10000;
  EXPECT_GE(DefaultHeapBytes(), needed);
  EXPECT_LE(DefaultHeapBytes(), needed + 64 * 1024);  // a little slack, not a lot

  // Every buffer the viewer may own, allocated in the viewer's order,
  // still leaves room for the driver and the head room.
  Heap heap(DefaultHeapBytes());
  // Nothing is freed, so the blocks stack up from the bottom and the remaining free space is one
  // block at the top, which LargestFreeBlock measures.
  heap.Allocate(50001);
  for (int slot = 0; slot < 10; ++slot) {
    for (std::size_t size : {32767, 16385, 32767, 38560}) heap.Allocate(size);
  }
  EXPECT_GE(heap.LargestFreeBlock(), kGraphicsDriverBytes + 10000);
}

class HeapEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only a set variable is saved. An empty saved_ tells TearDown to unset the variable again.
    if (const char* value = getenv("PC_HEAP")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      setenv("PC_HEAP", saved_->c_str(), 1);
    } else {
      unsetenv("PC_HEAP");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(HeapEnvironmentTest, Unset_GivesDefault) {
  unsetenv("PC_HEAP");
  std::string error;
  EXPECT_EQ(HeapBytesFromEnvironment(error), DefaultHeapBytes());
  EXPECT_EQ(error, "");
}

TEST_F(HeapEnvironmentTest, DecimalBytes_AreTaken) {
  std::string error;
  setenv("PC_HEAP", "300000", 1);
  EXPECT_EQ(HeapBytesFromEnvironment(error), 300000u);
  setenv("PC_HEAP", "0", 1);
  EXPECT_EQ(HeapBytesFromEnvironment(error), 0u);
}

TEST_F(HeapEnvironmentTest, Malformed_IsRefusedNamingTheVariable) {
  // Refused in turn are empty text, a unit suffix, a sign, a leading blank, hex, an exponent, and
  // a value too large for size_t.
  for (const char* bad : {"", "12k", "-5", " 100", "0x100", "1e6", "99999999999999999999999"}) {
    setenv("PC_HEAP", bad, 1);
    std::string error;
    EXPECT_EQ(HeapBytesFromEnvironment(error), std::nullopt) << "value: " << bad;
    EXPECT_NE(error.find("PC_HEAP"), std::string::npos) << "value: " << bad;
  }
}

struct HeapTextCase {
  const char* text;
  std::optional<std::size_t> bytes;
};

class ParseHeapBytesTest : public ::testing::TestWithParam<HeapTextCase> {};

TEST_P(ParseHeapBytesTest, DecimalBytesUpToOneGibibyte) {
  std::string error;
  EXPECT_EQ(ParseHeapBytes(GetParam().text, error), GetParam().bytes);
  // An error mentioning PC_HEAP is expected exactly when parsing fails, and none on success.
  EXPECT_EQ(error.find("PC_HEAP") != std::string::npos, !GetParam().bytes.has_value()) << error;
}

// 1073741824 is 2^30, the largest value accepted, and 1073741825 is one over. 18446744073709551617
// is 2^64 + 1, which a 64-bit wraparound would turn into 1.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHeapBytesTest,
                         ::testing::Values(HeapTextCase{"0", 0}, HeapTextCase{"300000", 300000},
                                           HeapTextCase{"1073741824", std::size_t{1} << 30},
                                           HeapTextCase{"1073741825", std::nullopt},
                                           HeapTextCase{"", std::nullopt},
                                           HeapTextCase{"12k", std::nullopt},
                                           HeapTextCase{" 1", std::nullopt},
                                           HeapTextCase{"18446744073709551617", std::nullopt}));

}  // namespace
}  // namespace pc
