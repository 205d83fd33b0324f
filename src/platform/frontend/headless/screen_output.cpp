// Text dumps and PNG snapshots of the emulated display.
#include "platform/frontend/headless/screen_output.h"

#ifndef __EMSCRIPTEN__
#include <png.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

namespace pc {

std::string DumpText(const Machine& machine) {
  std::string text;
  for (int row = 0; row < kTextRows; ++row) {
    text += machine.screen.RowText(row);
    text += '\n';
  }
  text += "-- mode=";
  text += VideoModeName(machine.adapter.mode());
  text += " cursor=" + std::to_string(machine.screen.cursor_column + 1) + "," +
          std::to_string(machine.screen.cursor_row + 1) + "\n";
  return text;
}

std::string ColoursText(const Machine& machine) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(static_cast<std::size_t>(kTextRows) * (kTextColumns * 2 + 1));
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint8_t attribute = machine.screen.At(column, row).attribute;
      text += kHex[attribute >> 4];
      text += kHex[attribute & 0x0F];
    }
    text += '\n';
  }
  return text;
}

#ifdef __EMSCRIPTEN__
// The WebAssembly build has no libpng (the page saves its pictures through the
// canvas): a snap says so in the output instead of writing a file.
bool WriteFramePng(const Frame&, const std::string&, std::string& error) {
  error = "this build writes no PNG files";
  return false;
}
#else
bool WriteFramePng(const Frame& frame, const std::string& path, std::string& error) {
  if (frame.width <= 0 || frame.height <= 0) {
    error = "no graphics frame (the display is in text mode)";
    return false;
  }
  const std::size_t expected_bytes =
      static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3;
  if (frame.rgb.size() < expected_bytes) {
    error = "frame holds fewer pixels than its size";
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  errno = 0;
  if (png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr) == 0) {
    error = image.message[0] != '\0' ? image.message : std::strerror(errno);
    png_image_free(&image);
    return false;
  }
  return true;
}

#endif
}  // namespace pc
