// Console font files through zlib.
#include "platform/frontend/window/font_file.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pc::window {
namespace {

// No console font comes near this; it keeps a bad file from filling memory.
constexpr std::size_t kMaxFontBytes = 4 * 1024 * 1024;

}  // namespace

std::optional<raster::PcFont> LoadPsfFont(const std::string& path, std::string& error) {
  // zlib reads gzip files and passes other files through unchanged.
  errno = 0;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "font \"" + path + "\" cannot be read" +
            (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 16384> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0 &&
         bytes.size() <= kMaxFontBytes) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  if (got < 0) {
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    error = "font \"" + path +
            "\" cannot be read: " + (code == Z_ERRNO ? std::strerror(errno) : message);
    gzclose(file);
    return std::nullopt;
  }
  gzclose(file);
  if (bytes.size() > kMaxFontBytes) {
    error = "font \"" + path + "\": too large for a console font";
    return std::nullopt;
  }
  auto font = raster::ParsePsf(bytes, error);
  if (!font) error = "font \"" + path + "\": " + error;
  return font;
}

}  // namespace pc::window
