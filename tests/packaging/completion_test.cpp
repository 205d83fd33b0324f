// Bash completion of the three programs, run in bash with the system's
// bash-completion helpers, in a directory of pictures, images and folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "packaging/shell.h"

namespace packaging_test {
namespace {

namespace fs = std::filesystem;

// One completion check: the words typed so far and every candidate bash should leave in COMPREPLY.
// Both sides are sets, so the order and any repeats in the script's output do not matter.
struct Case {
  std::vector<std::string> words;  // the command line; the last word is being completed
  std::set<std::string> expected;  // COMPREPLY
};

class CompletionTest : public ::testing::Test {
 protected:
  // Picture names in both cases of .pic and .cmp, next to d.png and e.txt and two folders. The
  // cases can then see that completion picks files by extension in any case and still offers
  // folders. Every file holds just "x", so only names can decide what is offered.
  void SetUp() override {
    for (const char* file : {"a.pic", "B.PIC", "c.cmp", "d.png", "e.txt", "f.CMP"}) {
      std::ofstream(dir_.path() / file) << "x";
    }
    fs::create_directory(dir_.path() / "cfg");
    fs::create_directory(dir_.path() / "sub");
  }

  // What completing the last word of `words` offers.
  std::set<std::string> Complete(const std::vector<std::string>& words) const {
    const std::string program = words.front();
    // The script is found by the first word, so that word must be both a file under
    // packaging/completion and the name of its _<program> function.
    const fs::path script = fs::path(PC_SOURCE_DIR) / "packaging/completion" / program;
    std::string array;
    std::string line;
    // The array gets each word quoted, and the line gets them joined raw by single spaces. An
    // empty last word stays an element of its own: {"zorivan", ""} gives COMP_CWORD=1.
    for (const std::string& word : words) {
      array += Quote(word) + " ";
      line += (line.empty() ? "" : " ") + word;
    }
    // The function is called as bash calls it: with the command, the current word and the previous
    // word, and the cursor at the end of the line. This needs at least two words. The printf after
    // ";" runs even if the function fails.
    const std::string bash =
        "source /usr/share/bash-completion/bash_completion && source " + Quote(script.string()) +
        " && cd " + Quote(dir_.path().string()) + " && COMP_WORDS=(" + array + ")" +
        " && COMP_CWORD=" + std::to_string(words.size() - 1) + " && COMP_LINE=" + Quote(line) +
        " && COMP_POINT=${#COMP_LINE}" + " && _" + program + " " + Quote(program) + " " +
        Quote(words.back()) + " " + Quote(words[words.size() - 2]) +
        " ; printf '%s\\n' \"${COMPREPLY[@]}\"";
    // A fresh bash -c for each call, so the sourced helpers and the COMP_ variables never carry
    // over between cases. Anything on stderr fails the case.
    const ShellResult run = Sh("bash -c " + Quote(bash));
    EXPECT_EQ(run.err, "");
    std::set<std::string> offered;
    std::istringstream lines(run.out);
    // printf with an empty COMPREPLY still prints one empty line. Skipping empty lines turns that
    // into an empty set.
    for (std::string item; std::getline(lines, item);) {
      if (!item.empty()) offered.insert(item);
    }
    return offered;
  }

  void ExpectCases(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      std::string line;
      // Brackets keep empty words visible in a failure message, e.g. [zorivan][].
      for (const std::string& word : c.words) line += "[" + word + "]";
      EXPECT_EQ(Complete(c.words), c.expected) << line;
    }
  }

  // A fresh folder for each test; Complete changes into it, so the candidates are exactly the
  // names SetUp made.
  TempDir dir_;
};

// The first argument offers only folders, the later ones pictures and folders, and nothing follows
// --help.
TEST_F(CompletionTest, Zorivan_ConfigurationDirectoryThenPictures) {
  ExpectCases({
      {{"zorivan", ""}, {"cfg", "sub"}},
      {{"zorivan", "--"}, {"--help", "--version"}},
      {{"zorivan", "c"}, {"cfg"}},
      {{"zorivan", ".", ""}, {"a.pic", "B.PIC", "c.cmp", "f.CMP", "cfg", "sub"}},
      {{"zorivan", "cfg", "a.pic", "c"}, {"c.cmp", "cfg"}},
      {{"zorivan", "--help", ""}, {}},
  });
}

TEST_F(CompletionTest, Korblane_OneDirectory) {
  ExpectCases({
      {{"korblane", ""}, {"cfg", "sub"}},
      {{"korblane", "--v"}, {"--version"}},
      {{"korblane", "sub", ""}, {}},
  });
}

// Each command offers its own options and the files it reads: pack only .pic, unpack only .cmp,
// cmp after its --kind value only the PNG, -o any file at all.
TEST_F(CompletionTest, Trazconv_CommandsOptionsAndTheFilesEachReads) {
  ExpectCases({
      {{"trazconv", ""},
       {"info", "png", "pic", "cmp", "pack", "unpack", "sheet", "--help", "--version"}},
      {{"trazconv", "p"}, {"png", "pic", "pack"}},
      {{"trazconv", "info", "--"}, {"--json"}},
      {{"trazconv", "png", "-"},
       {"--screen", "--environ", "--colours", "--aspect", "-o", "--name", "--force",
        "--skip-existing"}},
      {{"trazconv", "cmp", "--"}, {"--kind", "--size", "--name", "--force", "--skip-existing"}},
      {{"trazconv", "unpack", "-"}, {"-o", "--name", "--force", "--skip-existing"}},
      {{"trazconv", "sheet", "--"},
       {"--screen", "--environ", "--colours", "--columns", "--width", "--page", "--kinds",
        "--order", "--font", "--force"}},
      {{"trazconv", "sheet", "--order", ""}, {"name", "date", "given"}},
      {{"trazconv", "sheet", ""}, {"a.pic", "B.PIC", "c.cmp", "f.CMP", "cfg", "sub"}},
      {{"trazconv", "png", "--screen", ""}, {"hercules", "cga", "ega", "vga"}},
      {{"trazconv", "pic", "--kind", "e"}, {"ega"}},
      {{"trazconv", "pic", "--size", ""}, {"38399", "38500", "38559"}},
      {{"trazconv", "png", "--environ", ""}, {"cfg", "sub"}},
      {{"trazconv", "png", "--colours", ""}, {}},
      {{"trazconv", "png", ""}, {"a.pic", "B.PIC", "c.cmp", "f.CMP", "cfg", "sub"}},
      {{"trazconv", "info", "--json", ""}, {"a.pic", "B.PIC", "c.cmp", "f.CMP", "cfg", "sub"}},
      {{"trazconv", "cmp", "--kind", "vga", ""}, {"d.png", "cfg", "sub"}},
      {{"trazconv", "pack", ""}, {"a.pic", "B.PIC", "cfg", "sub"}},
      {{"trazconv", "unpack", ""}, {"c.cmp", "f.CMP", "cfg", "sub"}},
      {{"trazconv", "png", "-o", ""},
       {"a.pic", "B.PIC", "c.cmp", "d.png", "e.txt", "f.CMP", "cfg", "sub"}},
  });
}

}  // namespace
}  // namespace packaging_test
