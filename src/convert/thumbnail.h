// Thumbnails of rendered pictures, scaled by area averaging: each thumbnail
// pixel is the mean of the frame pixels it covers, weighted by how much of
// each it covers, so that a line one pixel thin stays visible as a fainter
// line instead of vanishing between samples.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/adapter/adapter.h"

namespace trazconv {

// `frame` scaled to `width` x `height` (both at least 1) by area averaging,
// as RGB, rounded to the nearest value. Exact in integers, so the same frame
// always gives the same bytes.
std::vector<std::uint8_t> ScaleByArea(const pc::Frame& frame, int width, int height);

}  // namespace trazconv
