#include "viewer/store/picture_store.h"

#include <cctype>
#include <cstdint>

namespace zorivan {

namespace {

// A new buffer is taken only when the largest free block exceeds the
// picture by more than this margin, so that the graphics driver and the
// run-time keep room to work in.
constexpr std::int64_t kHeapMarginBytes = 10000;

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void AllocateLoadBuffer(Viewer& viewer) {
  viewer.load_buffer = viewer.machine.heap.Allocate(kLoadBufferBytes);
}

bool EnsurePictureBuffer(Viewer& viewer, int slot, AdapterKind kind,
                         const std::string& picture_type) {
  PictureSlot& target = viewer.Slot(slot);
  if (target.Allocated(kind)) return true;

  const bool accepted = ScreenTypeAccepts(viewer.screen_type, kind);
  const auto largest = static_cast<std::int64_t>(viewer.machine.heap.LargestFreeBlock());
  if (accepted && ScreenBytes(kind) + kHeapMarginBytes < largest) {
    target.Buffer(kind) = viewer.machine.heap.Allocate(static_cast<std::size_t>(BufferBytes(kind)));
    target.Allocated(kind) = true;
    return true;
  }

  if (accepted) {
    viewer.status_message = "Insufficient memory for loading another plot";
  } else {
    // "CGA card." and "VGA card." for the two kinds a machine can refuse.
    viewer.status_message =
        "Can't load " + picture_type + " plots with " + UpperCase(KindName(kind)) + " card.";
  }
  if (viewer.status_message.size() > kMaxString) viewer.status_message.resize(kMaxString);
  return false;
}

}  // namespace zorivan
