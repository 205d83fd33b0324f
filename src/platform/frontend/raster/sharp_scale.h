// A picture's pixels sharp-scaled into their place: what the window has its
// renderer do (a whole-number nearest-neighbour prescale, then linear
// filtering to the place; raster/geometry.h), done on the processor for an
// output that should scale nothing itself, such as the web page's canvas.
//
//   const Scaling s = SharpScaling({frame.width, frame.height}, frame.aspect_x, frame.aspect_y, output);
//   std::vector<std::uint8_t> rgba(std::size_t(s.place.width) * s.place.height * 4);
//   SharpScale(frame, s, rgba.data());
#pragma once

#include <cstdint>

#include "platform/adapter/adapter.h"
#include "platform/frontend/raster/geometry.h"

namespace pc::raster {

// Writes `frame` scaled as `scaling` (made for the frame's size) says into
// `rgba`: `scaling.place.width` x `scaling.place.height` pixels of 4 bytes
// (red, green, blue, 255), rows without padding. At a whole-number scale
// each picture pixel becomes the same block of pixels; otherwise each output
// pixel samples the prescaled picture at its centre, linearly between the
// nearest prescaled pixels, so that a picture pixel's edges blend over at
// most one output pixel. Nothing is written for an empty place.
void SharpScale(const Frame& frame, const Scaling& scaling, std::uint8_t* rgba);

}  // namespace pc::raster
