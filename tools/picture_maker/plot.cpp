/*
 * Draws a plot into a Canvas using integer arithmetic only, so the same inputs always give the
 * same pixels. GeometryFor places a frame inset from the canvas edges and the axes inset from the
 * frame. DrawPlot draws the frame, then the axes and their ticks, then each curve in turn. A curve
 * is drawn by sampling CurveHeight at every column from axis_left to axis_right and joining each
 * pair of neighbouring samples with Canvas::Line.
 */
#include "picture_maker/plot.h"

#include <cstdint>

namespace picture_maker {

namespace {

constexpr int kXTicks = 10;
constexpr int kYTicks = 8;
constexpr int kTickPx = 3;          // each side of the axis
constexpr int kInsetPx = 8;         // between the frame and the axes
constexpr int kPeriodsShown = 2;    // periods of the periodic curves
constexpr int kDegreesPerPeriod = 360;

// Rounded a / b for b > 0, halves away from zero.
std::int64_t RoundedDivide(std::int64_t a, std::int64_t b) {
  // Rounds by adding half the divisor before truncating; for example a = 7, b = 2 gives (14 + 2) /
  // 4 = 4, and a = -7 gives -4.
  return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

void DrawFrame(Canvas& canvas, const PlotGeometry& g) {
  canvas.Line(g.frame_left, g.frame_top, g.frame_right, g.frame_top);
  canvas.Line(g.frame_right, g.frame_top, g.frame_right, g.frame_bottom);
  canvas.Line(g.frame_right, g.frame_bottom, g.frame_left, g.frame_bottom);
  canvas.Line(g.frame_left, g.frame_bottom, g.frame_left, g.frame_top);
}

void DrawAxes(Canvas& canvas, const PlotGeometry& g) {
  canvas.Line(g.axis_left, g.axis_y, g.axis_right, g.axis_y);
  canvas.Line(g.axis_left, g.axis_top, g.axis_left, g.axis_bottom);
  // The ticks start at i = 1 because a tick at i = 0 would fall on the y axis itself.
  for (int i = 1; i <= kXTicks; ++i) {
    const int x = g.axis_left + (g.axis_right - g.axis_left) * i / kXTicks;
    canvas.Line(x, g.axis_y - kTickPx, x, g.axis_y + kTickPx);
  }
  for (int i = 0; i <= kYTicks; ++i) {
    const int y = g.axis_top + (g.axis_bottom - g.axis_top) * i / kYTicks;
    canvas.Line(g.axis_left - kTickPx, y, g.axis_left + kTickPx, y);
  }
}

// Height of curve `curve` above the x axis at column `x`, in pixels.
int CurveHeight(Curve curve, const PlotGeometry& g, int x, int phase_degrees) {
  const std::int64_t span = g.axis_right - g.axis_left;
  const std::int64_t from_left = x - g.axis_left;
  // Example for VGA: the axis runs from 48 to 431, so the amplitude is 383 / 2 - 2 = 189.
  // Subtracting 2 keeps the curve's peaks just inside the ends of the y axis.
  const int amplitude = (g.axis_bottom - g.axis_top) / 2 - 2;
  const auto degrees = static_cast<int>(
      RoundedDivide(from_left * kPeriodsShown * kDegreesPerPeriod, span) + phase_degrees);
  switch (curve) {
    case Curve::kSine:
      return ScaledSine(degrees, amplitude);
    case Curve::kParabola: {
      // Highest in the middle, down to -amplitude at both ends.
      const std::int64_t centred = 2 * from_left - span;
      return static_cast<int>(amplitude -
                              RoundedDivide(2 * amplitude * centred * centred, span * span));
    }
    case Curve::kTriangle: {
      // Half the amplitude, rising for a quarter period, falling for half.
      const int quarter = kDegreesPerPeriod / 4;
      // Reduces the angle into 0..359, negative angles included; for example -30 becomes 330.
      const int within = ((degrees % kDegreesPerPeriod) + kDegreesPerPeriod) % kDegreesPerPeriod;
      const int half = amplitude / 2;
      int rise = within;  // 0..90 up, 90..270 down, 270..360 up again
      if (within > quarter && within <= 3 * quarter) rise = 2 * quarter - within;
      // Example: within = 300 gives rise = -60, so the height is half * -60 / 90, two thirds of
      // the way down to -half.
      if (within > 3 * quarter) rise = within - kDegreesPerPeriod;
      return static_cast<int>(RoundedDivide(static_cast<std::int64_t>(half) * rise, quarter));
    }
  }
  return 0;
}

}  // namespace

PlotGeometry GeometryFor(int width, int height) {
  PlotGeometry g;
  g.frame_left = width / 16;
  g.frame_right = width - 1 - width / 16;
  g.frame_top = height / 12;
  g.frame_bottom = height - 1 - height / 12;
  // The extra kTickPx leaves room for the y-axis ticks, which reach 3 px to the left. For a VGA
  // canvas this gives axis_left = 40 + 8 + 3 = 51 and axis_right = 599 - 8 = 591.
  g.axis_left = g.frame_left + kInsetPx + kTickPx;
  g.axis_right = g.frame_right - kInsetPx;
  g.axis_top = g.frame_top + kInsetPx;
  g.axis_bottom = g.frame_bottom - kInsetPx;
  g.axis_y = (g.axis_top + g.axis_bottom) / 2;
  return g;
}

int ScaledSine(int degrees, int amplitude) {
  int d = ((degrees % 360) + 360) % 360;
  int sign = 1;
  if (d >= 180) {
    d -= 180;
    sign = -1;
  }
  // sin(d) ~ 4 d (180 - d) / (40500 - d (180 - d)) for d in 0..180 degrees.
  const std::int64_t product = static_cast<std::int64_t>(d) * (180 - d);
  // The formula is exact at 30 and 90 degrees: d = 90 gives 4*8100 / (40500 - 8100) = 1, and d =
  // 30 gives 18000 / 36000 = 0.5. Angles from 180 to 359 reuse the first half-period with the sign
  // flipped.
  return sign * static_cast<int>(RoundedDivide(4 * product * amplitude, 40500 - product));
}

void DrawPlot(Canvas& canvas, const PlotOptions& options) {
  const PlotGeometry g = GeometryFor(canvas.width(), canvas.height());
  DrawFrame(canvas, g);
  DrawAxes(canvas, g);
  for (Curve curve : options.curves) {
    // Screen y grows downward, so the height is subtracted from axis_y. Sampling axis_left first
    // lets the first segment start at the y axis.
    int previous_y = g.axis_y - CurveHeight(curve, g, g.axis_left, options.phase_degrees);
    for (int x = g.axis_left + 1; x <= g.axis_right; ++x) {
      const int y = g.axis_y - CurveHeight(curve, g, x, options.phase_degrees);
      canvas.Line(x - 1, previous_y, x, y);
      previous_y = y;
    }
  }
}

}  // namespace picture_maker
