#include "viewer/display/movie.h"

#include "viewer/display/browsing.h"
#include "viewer/display/disk_navigation.h"
#include "viewer/screens/picture_list.h"
#include "viewer/screens/screen_modes.h"
#include "viewer/store/disk_file_list.h"

namespace zorivan {

namespace {

constexpr const char* kDefaultMovieMask = "*.cmp";

}  // namespace

void PlayMovie(Viewer& viewer, double speed) {
  bool built_here = false;
  if (viewer.file_spec.empty()) {
    viewer.file_spec = kDefaultMovieMask;
    BuildDiskFileList(viewer, viewer.file_spec, 0);
    built_here = true;
  }
  // With nothing in the list there is no frame to show, and the loop below
  // would never pass a picture: say so on the text screen and stop. A build
  // just made, here or by the command reader while no list had been found
  // yet, has already said it.
  if (viewer.disk_file_count <= 0) {
    viewer.status_message.clear();
    BackToTextScreen(viewer);
    if (!built_here && !viewer.disk_list_pending) viewer.console.WriteLn("No files found");
    return;
  }

  const std::uint16_t delay_ms = FrameDelayMs(speed);
  EnterGraphicsMode(viewer, viewer.screen_type);
  do {
    NextDiskPicture(viewer);
    viewer.console.Delay(delay_ms);
  } while (!viewer.console.KeyPressed());
  if (!viewer.status_message.empty()) BackToTextScreen(viewer);
}

}  // namespace zorivan
