/*
 * Checks that a frame has a size and holds at least width × height × 3 bytes, then writes it
 * through libpng's simplified write API. Any failure returns false with a message in `error`, and
 * the image handle is freed.
 */
#include "platform/frontend/png/frame_png.h"

#include <png.h>

#include <cerrno>
#include <cstring>

namespace pc {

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
  // A row stride of 0 makes libpng take each row as width × 3 bytes, the packing the size check
  // above assumed.
  if (png_image_write_to_file(&image, path.c_str(), 0, frame.rgb.data(), 0, nullptr) == 0) {
    // libpng's own message is preferred; errno, cleared before the call, covers file errors it
    // leaves unexplained.
    error = image.message[0] != '\0' ? image.message : std::strerror(errno);
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace pc
