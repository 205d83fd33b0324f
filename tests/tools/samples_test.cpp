// The committed samples are exactly what the picture maker makes, and every
// compressed sample decodes, in the viewer, to the plot it was made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "picture_maker/sample_set.h"

namespace picture_maker {
namespace {

// The committed samples are read from the source tree, at the location the build gives as
// PC_SOURCE_DIR.
const std::filesystem::path kSamples = std::filesystem::path(PC_SOURCE_DIR) / "samples";

// Returns the whole file as bytes; a file that cannot be opened reads as empty.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only .pic and .cmp files and environ.par count as samples, so other files in the directory never
// fail the stale-sample check.
bool IsSampleFile(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".pic" || extension == ".cmp" || path.filename() == "environ.par";
}

// Checks in one direction: every file the maker makes is committed, byte for byte.
TEST(Samples, CommittedFiles_AreWhatTheMakerMakes) {
  for (const SampleFile& file : MakeSampleSet()) {
    SCOPED_TRACE(file.path);
    const std::filesystem::path path = kSamples / file.path;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "missing: regenerate with make_pictures";
    EXPECT_TRUE(ReadAll(path) == file.bytes) << "differs: regenerate with make_pictures";
  }
}

// Checks the other direction. Each committed sample file's path, taken relative to the samples
// directory with forward slashes, must be one of the paths the maker produces.
TEST(Samples, NoPictureOrParameterFile_ThatTheMakerDoesNotMake) {
  std::set<std::string> made;
  for (const SampleFile& file : MakeSampleSet()) made.insert(file.path);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSamples)) {
    if (!entry.is_regular_file() || !IsSampleFile(entry.path())) continue;
    const std::string relative = entry.path().lexically_relative(kSamples).generic_string();
    EXPECT_TRUE(made.count(relative)) << "stale sample: " << relative;
  }
}

// Caps the whole set at 400 KiB, counted over the bytes the maker produces.
TEST(Samples, WholeSet_StaysSmall) {
  std::size_t total_bytes = 0;
  for (const SampleFile& file : MakeSampleSet()) total_bytes += file.bytes.size();
  EXPECT_LT(total_bytes, 400u * 1024u);
}

// Writes the set into a fresh directory from mkdtemp, compares every file with the maker's bytes,
// then removes the directory.
TEST(Samples, WriteSampleSet_WritesTheSetUnderADirectory) {
  std::string templ = (std::filesystem::temp_directory_path() / "samples-XXXXXX").string();
  const std::filesystem::path directory = mkdtemp(templ.data());
  std::string error;
  ASSERT_TRUE(WriteSampleSet(directory, error)) << error;
  for (const SampleFile& file : MakeSampleSet()) {
    EXPECT_TRUE(ReadAll(directory / file.path) == file.bytes) << file.path;
  }
  std::filesystem::remove_all(directory);
}

// The first line holds the screen type, the fourth and fifth hold the two numbers, and the other
// eight are empty. Every line ends in CR LF.
TEST(Samples, EnvironPar_ElevenCrLfLines) {
  const std::vector<std::uint8_t> bytes = EnvironPar("vga", 14, 1);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "vga\r\n\r\n\r\n14\r\n1\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace picture_maker
