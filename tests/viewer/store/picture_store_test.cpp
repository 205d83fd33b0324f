/*
 * Checks EnsurePictureBuffer, which gives a picture slot a buffer for one adapter kind. It refuses
 * kinds the viewer's screen type cannot show, before touching memory. It also refuses unless the
 * heap's largest free block is more than ScreenBytes(kind) plus a 10000-byte margin. Otherwise it
 * takes BufferBytes(kind) for the slot, and it reuses a buffer the slot already holds. Each test
 * builds a viewer on an exact heap size with Bare, so FreeBytes, LargestFreeBlock and
 * AllocationCount show what each call took.
 */
#include "viewer/store/picture_store.h"

#include <gtest/gtest.h>

#include "viewer/store/store_fixture.h"

namespace zorivan {
namespace {

using testing::StoreTest;

// All four kinds, each run on the screen type HomeOf picks for it.
constexpr AdapterKind kKinds[] = {AdapterKind::kHercules, AdapterKind::kCga, AdapterKind::kEga,
                                  AdapterKind::kVga};

class PictureStoreTest : public StoreTest {
 protected:
  // A machine whose heap is exactly `heap_bytes`, no load buffer taken.
  Viewer& Bare(const std::string& screen_type, std::size_t heap_bytes) {
    Viewer& viewer = Start("", {}, heap_bytes);
    viewer.screen_type = screen_type;
    return viewer;
  }
  // The screen type on which a kind is accepted.
  static const char* HomeOf(AdapterKind kind) {
    // "hercules" for Hercules pictures and "vga" for every other kind, ega included.
    return kind == AdapterKind::kHercules ? "hercules" : "vga";
  }
};

TEST_F(PictureStoreTest, LoadBuffer_TakesItsBlockFromTheHeap) {
  Viewer& viewer = Bare("vga", 60000);
  AllocateLoadBuffer(viewer);
  EXPECT_EQ(viewer.load_buffer.size(), kLoadBufferBytes);
  EXPECT_EQ(machine_->heap.FreeBytes(), 60000 - kLoadBufferBytes);
}

TEST_F(PictureStoreTest, LargestBlockExactlyPicturePlusMargin_Refused) {
  for (AdapterKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    // The heap is exactly the picture plus the margin. The test needs more than that, so nothing
    // is allocated, the status message is set and the slot stays empty.
    const auto heap_bytes = static_cast<std::size_t>(ScreenBytes(kind)) + 10000;
    Viewer& viewer = Bare(HomeOf(kind), heap_bytes);
    const std::size_t allocations = machine_->heap.AllocationCount();

    EXPECT_FALSE(EnsurePictureBuffer(viewer, 1, kind, KindName(kind)));
    EXPECT_EQ(viewer.status_message, "Insufficient memory for loading another plot");
    EXPECT_FALSE(viewer.Slot(1).Allocated(kind));
    EXPECT_EQ(machine_->heap.FreeBytes(), heap_bytes);
    EXPECT_EQ(machine_->heap.AllocationCount(), allocations);
  }
}

TEST_F(PictureStoreTest, LargestBlockOneByteMore_BufferOfBufferSizeTaken) {
  for (AdapterKind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    // One byte more passes. The buffer taken is BufferBytes(kind), and FreeBytes drops by exactly
    // that amount.
    const auto heap_bytes = static_cast<std::size_t>(ScreenBytes(kind)) + 10001;
    Viewer& viewer = Bare(HomeOf(kind), heap_bytes);

    EXPECT_TRUE(EnsurePictureBuffer(viewer, 4, kind, KindName(kind)));
    EXPECT_TRUE(viewer.Slot(4).Allocated(kind));
    EXPECT_EQ(viewer.Slot(4).Buffer(kind).size(), static_cast<std::size_t>(BufferBytes(kind)));
    EXPECT_EQ(machine_->heap.FreeBytes(), heap_bytes - static_cast<std::size_t>(BufferBytes(kind)));
    EXPECT_EQ(viewer.status_message, "");
  }
}

TEST_F(PictureStoreTest, FragmentedHeap_LargestBlockDecides) {
  // Two free blocks of 40000 bytes with a used byte between them: 80000 free
  // in all, but no single block can take a vga picture plus the margin.
  Viewer& viewer = Bare("vga", 80001);
  auto first = machine_->heap.Allocate(40000);
  machine_->heap.Allocate(1);
  auto last = machine_->heap.Allocate(40000);
  machine_->heap.Free(first);
  machine_->heap.Free(last);
  // Confirms the setup: the 1-byte block stays allocated between the two freed ones.
  ASSERT_EQ(machine_->heap.FreeBytes(), 80000u);

  EXPECT_FALSE(EnsurePictureBuffer(viewer, 1, AdapterKind::kVga, "vga"));
  EXPECT_EQ(viewer.status_message, "Insufficient memory for loading another plot");
  EXPECT_EQ(machine_->heap.FreeBytes(), 80000u);
  // A cga buffer (16384 + 10000 < 40000) still fits.
  EXPECT_TRUE(EnsurePictureBuffer(viewer, 1, AdapterKind::kCga, "cga"));
}

TEST_F(PictureStoreTest, SlotOwnsBuffer_ReusedWithoutMemoryTest) {
  // The heap fits one vga buffer plus the margin and leaves at most 10000 bytes. The second call
  // on slot 2 can therefore only succeed by reusing its buffer, with the same data pointer and no
  // new allocation.
  Viewer& viewer = Bare("vga", 38559 + 10001);
  ASSERT_TRUE(EnsurePictureBuffer(viewer, 2, AdapterKind::kVga, "vga"));
  const std::span<std::uint8_t> buffer = viewer.Slot(2).Buffer(AdapterKind::kVga);
  const std::size_t allocations = machine_->heap.AllocationCount();
  ASSERT_LE(machine_->heap.LargestFreeBlock(), 10000u);

  EXPECT_TRUE(EnsurePictureBuffer(viewer, 2, AdapterKind::kVga, "vga"));
  EXPECT_EQ(viewer.Slot(2).Buffer(AdapterKind::kVga).data(), buffer.data());
  EXPECT_EQ(machine_->heap.AllocationCount(), allocations);
  // Another slot needs memory of its own, and there is none.
  EXPECT_FALSE(EnsurePictureBuffer(viewer, 3, AdapterKind::kVga, "vga"));
}

TEST_F(PictureStoreTest, KindTheAdapterCannotShow_RefusedWithoutMemory) {
  struct Case {
    const char* screen_type;
    AdapterKind kind;
    const char* message;
  };
  // Refusals come before any memory test, so AllocationCount stays 0 even on the default heap.
  // "EGA" in capitals is refused cga pictures that "ega" accepts, so the screen type is compared
  // as written.
  const Case cases[] = {
      {"ega", AdapterKind::kVga, "Can't load vga plots with VGA card."},
      {"cga", AdapterKind::kVga, "Can't load vga plots with VGA card."},
      {"hercules", AdapterKind::kVga, "Can't load vga plots with VGA card."},
      {"hercules", AdapterKind::kCga, "Can't load cga plots with CGA card."},
      {"EGA", AdapterKind::kCga, "Can't load cga plots with CGA card."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen_type) + " " + KindName(c.kind));
    Viewer& viewer = Bare(c.screen_type, pc::DefaultHeapBytes());
    EXPECT_FALSE(EnsurePictureBuffer(viewer, 1, c.kind, KindName(c.kind)));
    EXPECT_EQ(viewer.status_message, c.message);
    EXPECT_FALSE(viewer.Slot(1).HoldsPicture());
    EXPECT_EQ(machine_->heap.AllocationCount(), 0u);
  }
}

TEST_F(PictureStoreTest, CgaPictureOnEgaMachine_Accepted) {
  Viewer& viewer = Bare("ega", pc::DefaultHeapBytes());
  EXPECT_TRUE(EnsurePictureBuffer(viewer, 1, AdapterKind::kCga, "cga"));
  EXPECT_TRUE(viewer.Slot(1).Allocated(AdapterKind::kCga));
}

}  // namespace
}  // namespace zorivan
