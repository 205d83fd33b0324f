#include "viewer/display/disk_navigation.h"

#include <string>

#include "viewer/display/loader.h"
#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"

namespace zorivan {

namespace {

// An empty list has no entry to show: say so as an empty mask does, on the
// text screen where the line can be read, and leave the cursor alone. While
// no build has found a file yet, the command reader has just built the list
// for this very key and said it already.
bool ReportEmptyList(Viewer& viewer) {
  if (viewer.disk_file_count > 0) return false;
  BackToTextScreen(viewer);
  if (!viewer.disk_list_pending) viewer.console.WriteLn("No files found");
  return true;
}

void LoadAtCursor(Viewer& viewer) {
  const std::string entry = viewer.disk_file_list[viewer.disk_cursor - 1];
  LoadPicture(viewer, entry, viewer.current_slot);
  if (!viewer.status_message.empty()) BackToTextScreen(viewer);
}

}  // namespace

void NextDiskPicture(Viewer& viewer) {
  if (ReportEmptyList(viewer)) return;
  ++viewer.disk_cursor;
  if (viewer.disk_cursor > viewer.disk_file_count || viewer.disk_cursor < 1) {
    viewer.disk_cursor = 1;
  }
  LoadAtCursor(viewer);
}

void PreviousDiskPicture(Viewer& viewer) {
  if (ReportEmptyList(viewer)) return;
  --viewer.disk_cursor;
  // Wraps from the first entry to the last; a cursor left beyond the end of
  // a list rebuilt shorter goes to the last entry too.
  if (viewer.disk_cursor <= 0 || viewer.disk_cursor > viewer.disk_file_count) {
    viewer.disk_cursor = viewer.disk_file_count;
  }
  LoadAtCursor(viewer);
}

void FirstDiskPicture(Viewer& viewer) {
  if (ReportEmptyList(viewer)) return;
  viewer.disk_cursor = 1;
  LoadAtCursor(viewer);
}

void AdvanceCurrentSlot(Viewer& viewer) {
  if (viewer.current_slot < kSlotCount) ++viewer.current_slot;
}

}  // namespace zorivan
