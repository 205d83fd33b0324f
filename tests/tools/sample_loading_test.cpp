// Every sample picture, loaded by the viewer on the machine its parameter
// file describes, puts exactly the plot it was made from into video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "picture_maker/sample_set.h"
#include "support/viewer_fixture.h"
#include "viewer/display/loader.h"
#include "viewer/screens/screen_modes.h"
#include "viewer/store/picture_store.h"

namespace zorivan {
namespace {

// Takes the viewer, the headless machine and the temporary C: drive from ViewerTest, with nothing
// added.
class SampleLoadingTest : public testing::ViewerTest {};

TEST_F(SampleLoadingTest, EverySamplePicture_ShowsItsPlot) {
  for (const picture_maker::SampleFile& file : picture_maker::MakeSampleSet()) {
    // Only entries that carry a plot are checked, so an entry with an empty picture, such as a
    // parameter file, is skipped.
    if (file.picture.empty()) continue;
    SCOPED_TRACE(file.path);
    // Samples under the hercules/ directory are loaded with the hercules screen type; all others
    // use vga.
    const bool hercules = file.path.starts_with("hercules/");
    Viewer& viewer = Start();
    viewer.screen_type = hercules ? "hercules" : "vga";
    AllocateLoadBuffer(viewer);
    WriteFile("SAMPLE" + std::filesystem::path(file.path).extension().string(),
              std::string(file.bytes.begin(), file.bytes.end()));

    // Each sample is written as SAMPLE plus its own extension and loaded into slot 1. An empty
    // status afterwards means the load succeeded.
    LoadPicture(viewer, "SAMPLE" + std::filesystem::path(file.path).extension().string(), 1);

    ASSERT_EQ(viewer.status_message, "");
    const std::string& type = viewer.Slot(1).picture_type;
    // The slot's picture type picks the adapter kind whose video segment is compared; any type
    // that matches none of the three names falls back to vga.
    AdapterKind kind = AdapterKind::kVga;
    for (AdapterKind k : {AdapterKind::kHercules, AdapterKind::kCga, AdapterKind::kEga}) {
      if (type == KindName(k)) kind = k;
    }
    std::span<std::uint8_t> video = machine_->adapter.Segment(VideoSegment(kind));
    EXPECT_TRUE(std::equal(file.picture.begin(), file.picture.end(), video.begin()));
  }
}

}  // namespace
}  // namespace zorivan
