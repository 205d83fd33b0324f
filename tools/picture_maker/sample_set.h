// The sample set: parameter files and pictures of every kind, and the
// frames of a movie.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace picture_maker {

// One file of the set.
struct SampleFile {
  std::string path;                // relative, '/' between components
  std::vector<std::uint8_t> bytes;  // the whole file
  // For a picture file, the video memory it shows (empty for other files).
  std::vector<std::uint8_t> picture;
};

// Number of frames of the movie (movie/frame01.cmp ...).
inline constexpr int kMovieFrames = 12;

// An environ.par of eleven lines with CR LF ends: the screen type on line 1,
// the colours on lines 4 and 5.
std::vector<std::uint8_t> EnvironPar(const std::string& screen_type, int foreground,
                                     int background);

// The whole sample set, always the same bytes.
std::vector<SampleFile> MakeSampleSet();

// Writes the sample set under `directory`, making folders as needed; false
// with `error` set when a file cannot be written.
bool WriteSampleSet(const std::filesystem::path& directory, std::string& error);

}  // namespace picture_maker
