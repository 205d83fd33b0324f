// Plots like those of the plotting program: a frame, axes with ticks and a
// few curves.
#pragma once

#include <vector>

#include "picture_maker/canvas.h"

namespace picture_maker {

// Curves a plot can hold.
enum class Curve { kSine, kParabola, kTriangle };

// What to draw.
struct PlotOptions {
  std::vector<Curve> curves;  // drawn in this order
  int phase_degrees = 0;      // shifts the periodic curves to the left
};

// Where the parts of a plot lie on a canvas, in pixels.
struct PlotGeometry {
  int frame_left = 0;
  int frame_top = 0;
  int frame_right = 0;
  int frame_bottom = 0;
  int axis_left = 0;    // the y axis, and the start of the x axis
  int axis_right = 0;   // the end of the x axis
  int axis_top = 0;     // the top of the y axis
  int axis_bottom = 0;  // the bottom of the y axis
  int axis_y = 0;       // the line of the x axis (the middle of the plot)
};

// The geometry of a plot on a canvas of `width` x `height` pixels.
PlotGeometry GeometryFor(int width, int height);

// amplitude x sin(degrees), rounded, in integers only (Bhaskara's
// approximation), so that the pictures are the same on every machine.
int ScaledSine(int degrees, int amplitude);

// Draws the frame, the axes with their ticks and the curves.
void DrawPlot(Canvas& canvas, const PlotOptions& options);

}  // namespace picture_maker
