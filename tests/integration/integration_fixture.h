// Shared by the plugin tests: the samples, what ZORIVAN's headless front end
// snaps of each (the truth the plugins must equal), PNG pixels, and a
// configuration directory of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/program_run.h"

namespace integration_test {

using Bytes = std::vector<std::uint8_t>;

inline const std::filesystem::path kSamples = std::filesystem::path(PC_SOURCE_DIR) / "samples";

// An RGB image: rows of width * 3 bytes.
struct RgbImage {
  int width = 0;
  int height = 0;
  Bytes rgb;
  bool operator==(const RgbImage&) const = default;
};
// Failures name the size, not 300,000 bytes.
inline void PrintTo(const RgbImage& image, std::ostream* out) {
  *out << image.width << " x " << image.height << " RGB image";
}

// A sample picture and the machine (directory of environ.par) it belongs to.
struct Sample {
  const char* directory;  // under samples/
  const char* name;
  std::filesystem::path path() const { return kSamples / directory / name; }
  std::filesystem::path machine() const { return kSamples / directory; }
};

// Every sample picture, with its machine.
inline const std::vector<Sample>& AllSamples() {
  static const std::vector<Sample> samples = {
      {".", "cga.pic"}, {".", "ega.pic"}, {".", "vga.pic"},          {".", "cga.cmp"},
      {".", "ega.cmp"}, {".", "vga.cmp"}, {"hercules", "herc.pic"}, {"hercules", "herc.cmp"},
  };
  return samples;
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes the PNG at `path` to RGB; an empty image when it cannot.
inline RgbImage ReadPng(const std::string& path) {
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

// What ZORIVAN shows of every sample on its own machine: each machine's
// pictures loaded into the slots, shown with their F key and snapped.
// Keyed by "directory/name"; made once per test program.
inline const std::map<std::string, RgbImage>& SnapsOfSamples() {
  static const std::map<std::string, RgbImage> snaps = [] {
    std::map<std::string, RgbImage> made;
    for (const char* directory : {".", "hercules"}) {
      e2e::Drive drive;
      std::string script;
      std::vector<std::string> arguments = {"."};
      int slot = 0;
      for (const Sample& sample : AllSamples()) {
        if (std::string(sample.directory) != directory) continue;
        std::filesystem::copy_file(sample.path(), drive.root() / sample.name);
        arguments.push_back(sample.name);
        script += "F" + std::to_string(++slot) + " snap " +
                  (drive.root() / (std::string(sample.name) + ".png")).string() + "\n";
      }
      std::filesystem::copy_file(kSamples / directory / "environ.par",
                                 drive.root() / "environ.par");
      script += "q\n";
      const e2e::RunResult run = drive.Run(ZORIVAN_EXE, arguments, script);
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      for (const Sample& sample : AllSamples()) {
        if (std::string(sample.directory) != directory) continue;
        made[std::string(directory) + "/" + sample.name] =
            ReadPng((drive.root() / (std::string(sample.name) + ".png")).string());
      }
    }
    return made;
  }();
  return snaps;
}

inline const RgbImage& SnapOf(const Sample& sample) {
  return SnapsOfSamples().at(std::string(sample.directory) + "/" + sample.name);
}

// A temporary directory standing for $XDG_CONFIG_HOME while it lives, so that
// the user's own configuration never reaches a test; `UseMachine` puts an
// environ.par there.
class ConfigHome {
 public:
  ConfigHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "zorivan-xdg-XXXXXX").string();
    root_ = mkdtemp(templ.data());
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  ~ConfigHome() {
    if (saved_.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
    std::filesystem::remove_all(root_);
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Copies `machine_dir`/environ.par to $XDG_CONFIG_HOME/zorivan/.
  void UseMachine(const std::filesystem::path& machine_dir) const {
    std::filesystem::create_directories(root_ / "zorivan");
    std::filesystem::copy_file(machine_dir / "environ.par", root_ / "zorivan" / "environ.par",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Writes an environ.par of the given text.
  void WriteEnviron(const std::string& text) const {
    std::filesystem::create_directories(root_ / "zorivan");
    std::ofstream(root_ / "zorivan" / "environ.par", std::ios::binary) << text;
  }

 private:
  std::filesystem::path root_;
  std::string saved_;
};

}  // namespace integration_test
