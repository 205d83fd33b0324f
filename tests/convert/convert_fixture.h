// A temporary directory to convert in, trazconv run in-process on it, and
// PNG pixels read back for comparison.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/trazconv.h"
#include "support/temp_dir.h"

namespace trazconv::testing {

using Bytes = std::vector<std::uint8_t>;

// What one run of trazconv left.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A PNG decoded to RGB.
struct RgbImage {
  int width = 0;
  int height = 0;
  Bytes rgb;
  bool operator==(const RgbImage&) const = default;
};

inline std::string ReadStream(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  return text;
}

class ConvertTest : public ::testing::Test {
 protected:
  // The path of `name` in the directory.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const Bytes& bytes) const {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  // Runs trazconv with `arguments`; names are relative to the directory
  // only when the caller passes Path(...).
  CliResult Run(const std::vector<std::string>& arguments, unsigned threads = 1,
                bool terminal = false) const {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Console console;
    console.out = out;
    console.err = err;
    console.threads = threads;
    console.err_is_terminal = terminal;
    CliResult result;
    result.status = RunTrazconv(arguments, console);
    result.out = ReadStream(out);
    result.err = ReadStream(err);
    return result;
  }

  testing_support::TempDir temp_{"trazconv-"};
  const std::filesystem::path dir_ = temp_.path();
};

// Decodes the PNG at `path` to RGB; an empty image when it cannot.
inline RgbImage ReadRgb(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  RgbImage result;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return result;
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.rgb = std::move(rgb);
  return result;
}

}  // namespace trazconv::testing
