// Decoding video memory into an RGB frame, by the layout of each mode.
#include <cstring>

#include "platform/adapter/adapter.h"

namespace pc {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// A byte of video memory is eight one-bit pixels, the most significant bit
// leftmost. The table holds, for each byte value, its eight pixels already
// coloured, so a scan line is decoded by one copy per byte.
struct ExpansionTable {
  std::array<std::array<std::uint8_t, 24>, 256> pixels{};

  ExpansionTable(const Rgb& set, const Rgb& clear) {
    for (int value = 0; value < 256; ++value) {
      for (int bit = 0; bit < 8; ++bit) {
        const Rgb& colour = (value & (0x80 >> bit)) ? set : clear;
        std::memcpy(&pixels[value][bit * 3], colour.data(), 3);
      }
    }
  }
};

const ExpansionTable& WhiteOnBlack() {
  static const ExpansionTable table(Rgb{255, 255, 255}, Rgb{0, 0, 0});
  return table;
}

void Decode(const ModeGeometry& layout, const std::uint8_t* memory, const ExpansionTable& table,
            Frame& frame) {
  frame.width = layout.width_px;
  frame.height = layout.height_px;
  frame.rgb.resize(static_cast<std::size_t>(layout.width_px) * layout.height_px * 3);
  const int line_bytes = layout.width_px / 8;
  std::uint8_t* out = frame.rgb.data();
  for (int y = 0; y < layout.height_px; ++y) {
    const std::uint8_t* line = memory + LineOffset(layout, y);
    for (int x = 0; x < line_bytes; ++x) {
      std::memcpy(out, table.pixels[line[x]].data(), 24);
      out += 24;
    }
  }
}

}  // namespace

ModeGeometry GeometryOf(VideoMode mode) {
  switch (mode) {
    case VideoMode::kText:
      break;
    case VideoMode::kHercules:
      // 720 x 348: four banks of 0x2000 bytes, line y in bank y mod 4.
      return {720, 348, 4, 0x2000};
    case VideoMode::kCga:
      // 640 x 200: even lines in the first 8 KiB bank, odd lines in the second.
      return {640, 200, 2, 0x2000};
    case VideoMode::kEga:
      return {640, 350, 1, 0};
    case VideoMode::kVga:
      return {640, 480, 1, 0};
  }
  return {};
}

std::size_t LineOffset(const ModeGeometry& geometry, int y) {
  const auto line = static_cast<std::size_t>(y);
  const auto interleave = static_cast<std::size_t>(geometry.interleave);
  const auto line_bytes = static_cast<std::size_t>(geometry.width_px / 8);
  return geometry.bank_bytes * (line % interleave) + line_bytes * (line / interleave);
}

std::array<std::uint8_t, 3> Adapter::EgaColour(std::uint8_t value) {
  // rgbRGB: a high-intensity bit gives two thirds of the component, a
  // low-intensity bit one third; together they give full intensity.
  auto component = [value](int high_bit, int low_bit) {
    return static_cast<std::uint8_t>(((value >> high_bit) & 1) * 0xAA +
                                     ((value >> low_bit) & 1) * 0x55);
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

Frame Adapter::Render() const {
  Frame frame;
  switch (mode_) {
    case VideoMode::kText:
      break;
    case VideoMode::kHercules: {
      // Only page 1 (B800) is modelled; page 0 shows as black.
      static const std::vector<std::uint8_t> kBlankPage(32 * 1024, 0);
      const std::uint8_t* page = hercules_page1_ ? b800_.data() : kBlankPage.data();
      Decode(GeometryOf(mode_), page, WhiteOnBlack(), frame);
      break;
    }
    case VideoMode::kCga:
      Decode(GeometryOf(mode_), b800_.data(), WhiteOnBlack(), frame);
      break;
    case VideoMode::kEga:
    case VideoMode::kVga: {
      // Every plane holds the same byte, so a set bit is pixel value 15 and
      // a clear bit pixel value 0, each through its palette register.
      ExpansionTable table(EgaColour(palette_[15]), EgaColour(palette_[0]));
      Decode(GeometryOf(mode_), a000_.data(), table, frame);
      break;
    }
  }
  if (!display_enabled_ && !frame.rgb.empty()) std::memset(frame.rgb.data(), 0, frame.rgb.size());
  return frame;
}

}  // namespace pc
