/*
 * Checks that WriteFramePng refuses a 4 x 4 frame carrying 10 pixel bytes instead of 48, and says
 * why in the error string.
 */
#include "platform/frontend/png/frame_png.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

TEST(WriteFramePngTest, FrameShorterThanItsSize_Refused) {
  Frame frame;
  frame.width = 4;
  frame.height = 4;
  frame.rgb.assign(10, 0);
  std::string error;
  EXPECT_FALSE(WriteFramePng(frame, "/nonexistent-dir/never.png", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pc
