/*
 * Draws one-bit pictures into a byte buffer laid out like one adapter's video memory. FactsOf
 * gives each layout's size, and ByteOffset maps a pixel to its byte through that layout's bank
 * interleaving. Canvas owns the buffer and checks every read and write with OnPicture, so points
 * off the picture are dropped, and Line builds its strokes from Set.
 */
#include "picture_maker/canvas.h"

#include <cstdlib>

namespace picture_maker {

namespace {

// One byte covers eight pixels side by side: x / 8 picks the byte in the line and x % 8 picks the
// bit, counting down from bit 7.
constexpr int kPixelsPerByte = 8;
// Hercules: 90 bytes a line, four interleaved banks of 8 KiB.
constexpr std::size_t kHerculesLineBytes = 90;
constexpr std::size_t kHerculesBankBytes = 0x2000;
constexpr int kHerculesBanks = 4;
// CGA 640 x 200: 80 bytes a line, even lines in the first 8 KiB bank, odd
// lines in the second.
constexpr std::size_t kCgaLineBytes = 80;
constexpr std::size_t kCgaBankBytes = 0x2000;
// EGA and VGA: 80 bytes a line, lines one after the other.
constexpr std::size_t kLinearLineBytes = 80;

}  // namespace

LayoutFacts FactsOf(Layout layout) {
  switch (layout) {
    case Layout::kHercules:
      return {720, 348, 32767};
    case Layout::kCga:
      return {640, 200, 16384};
    case Layout::kEga:
      return {640, 350, 32767};
    case Layout::kVga:
      return {640, 480, 38559};
  }
  return {};
}

std::size_t ByteOffset(Layout layout, int x, int y) {
  const auto column = static_cast<std::size_t>(x / kPixelsPerByte);
  const auto line = static_cast<std::size_t>(y);
  switch (layout) {
    case Layout::kHercules:
      return kHerculesBankBytes * (line % kHerculesBanks) +
             kHerculesLineBytes * (line / kHerculesBanks) + column;
    case Layout::kCga:
      return kCgaBankBytes * (line % 2) + kCgaLineBytes * (line / 2) + column;
    case Layout::kEga:
    case Layout::kVga:
      return kLinearLineBytes * line + column;
  }
  return 0;
}

// facts_ is declared before bytes_, so picture_bytes is already set when the buffer is sized.
// Every offset on the picture fits in it; the largest Hercules offset is 0x2000*3 + 90*86 + 89 =
// 32405 < 32767.
Canvas::Canvas(Layout layout)
    : layout_(layout), facts_(FactsOf(layout)), bytes_(facts_.picture_bytes, 0) {}

bool Canvas::OnPicture(int x, int y) const {
  return x >= 0 && y >= 0 && x < facts_.width_px && y < facts_.height_px;
}

void Canvas::Set(int x, int y) {
  if (!OnPicture(x, y)) return;
  bytes_[ByteOffset(layout_, x, y)] |= static_cast<std::uint8_t>(0x80u >> (x % kPixelsPerByte));
}

bool Canvas::Get(int x, int y) const {
  if (!OnPicture(x, y)) return false;
  return (bytes_[ByteOffset(layout_, x, y)] & (0x80u >> (x % kPixelsPerByte))) != 0;
}

void Canvas::Line(int x0, int y0, int x1, int y1) {
  // Bresenham's line, all octants.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1;
  const int step_y = y0 < y1 ? 1 : -1;
  // The error term tracks how far the drawn pixels have strayed from the ideal line. dy is kept
  // negative, so one comparison per axis decides which way to step.
  int error = dx + dy;
  for (;;) {
    Set(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    // Doubling avoids half-pixel fractions. When both tests pass, x and y step together and the
    // line moves diagonally.
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x0 += step_x;
    }
    if (doubled <= dx) {
      error += dx;
      y0 += step_y;
    }
  }
}

}  // namespace picture_maker
