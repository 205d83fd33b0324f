// A one-bit picture in the video memory layout of one adapter kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture_maker {

// The four memory layouts; each file's bytes are a copy of that memory.
enum class Layout { kHercules, kCga, kEga, kVga };

// Size facts of a layout.
struct LayoutFacts {
  int width_px = 0;             // visible pixels a line
  int height_px = 0;            // visible lines
  std::size_t picture_bytes = 0;  // bytes of a whole picture file
};

// Width, height and picture size of `layout`.
LayoutFacts FactsOf(Layout layout);

// Offset of the byte that holds pixel (x, y); bit 7 of a byte is its
// leftmost pixel. (x, y) must lie on the picture.
std::size_t ByteOffset(Layout layout, int x, int y);

// A zeroed picture that pixels and lines are drawn into.
class Canvas {
 public:
  explicit Canvas(Layout layout);

  int width() const { return facts_.width_px; }
  int height() const { return facts_.height_px; }
  Layout layout() const { return layout_; }

  // Sets pixel (x, y); points off the picture are ignored.
  void Set(int x, int y);
  // Whether pixel (x, y) is set; false off the picture.
  bool Get(int x, int y) const;
  // A straight line of set pixels from (x0, y0) to (x1, y1), both ends included.
  void Line(int x0, int y0, int x1, int y1);

  // The picture file's bytes.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  bool OnPicture(int x, int y) const;

  Layout layout_ = Layout::kVga;
  LayoutFacts facts_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace picture_maker
