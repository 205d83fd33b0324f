// The manual pages as built: each renders without a warning and names itself
// so that whatis and apropos find it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "packaging/shell.h"

namespace packaging_test {
namespace {

namespace fs = std::filesystem;

struct Page {
  const char* file;      // in the build's man folder
  const char* whatis;    // the NAME line as lexgrog reads it
  const char* sections;  // a section every page of its kind has
};

TEST(ManualPageTest, EveryPage_RendersWithoutWarningsAndHasItsName) {
  const Page pages[] = {
      {"zorivan.1.gz", "zorivan - full-screen viewer of TRAZ picture files on an emulated DOS PC",
       "ENVIRONMENT"},
      {"zorivan-scripts.5.gz", "zorivan-scripts - key scripts that drive zorivan without a screen",
       "TOKENS"},
      {"korblane.1.gz", "korblane - delete the TRAZ.TRZ work files of a directory tree",
       "EXIT STATUS"},
      {"trazconv.1.gz", "trazconv - convert TRAZ picture files to PNG and back", "EXIT STATUS"},
  };
  for (const Page& page : pages) {
    const fs::path path = fs::path(PC_BINARY_DIR) / "man" / page.file;
    ASSERT_TRUE(fs::exists(path)) << path;
    const ShellResult render =
        Sh("MANWIDTH=80 man --warnings=all -E UTF-8 -l " + Quote(path.string()));
    EXPECT_EQ(render.exit_code, 0) << page.file;
    EXPECT_EQ(render.err, "") << page.file;
    EXPECT_NE(render.out.find("SYNOPSIS"), std::string::npos) << page.file;
    EXPECT_NE(render.out.find(page.sections), std::string::npos) << page.file;
    // CMake's placeholders are @NAME@; a lone @ is text (trazconv's a4@300).
    EXPECT_FALSE(std::regex_search(render.out, std::regex("@[A-Z_]+@")))
        << page.file << ": a placeholder was left unfilled";
    EXPECT_NE(render.out.find(PC_VERSION), std::string::npos) << page.file;

    const ShellResult whatis = Sh("lexgrog " + Quote(path.string()));
    EXPECT_EQ(whatis.exit_code, 0) << page.file << whatis.err;
    EXPECT_NE(whatis.out.find(std::string("\"") + page.whatis + "\""), std::string::npos)
        << whatis.out;
  }
}

}  // namespace
}  // namespace packaging_test
