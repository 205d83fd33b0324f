// KORBLANE end to end: the walk, what it removes and what it leaves.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "cleanup/korblane_fixture.h"

namespace korblane::testing {
namespace {

namespace fs = std::filesystem;

// The banner opens standard output on every walk. Every expected output below starts with it.
constexpr const char* kBannerLine = "Korblane utility    --   Removes all traz.TRZ files\n";

// The run-time's report of a refused delete, with its line end.
bool IsAccessDeniedReport(const std::string& text) {
  // The run-time report for a refused delete. The segment:offset address varies, so it is only
  // matched as two groups of four hex digits.
  return std::regex_match(text, std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"));
}

// Every walk runs with the read-ahead off ("0") and on ("1"): the output
// and what is left must be the same.
class WalkTest : public KorblaneTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Hides the fixture's `RunOnTree`, which would call the base `Run` (not virtual) and so skip the
  // read-ahead parameter.
  RunOutput RunOnTree() {
    RunSetup setup;
    setup.arguments = {tree_.string()};
    setup.working_directory = scratch_;
    return Run(setup);
  }
  // Takes the setup by value so that PC_READAHEAD can be set from the test parameter without
  // changing the caller's copy.
  RunOutput Run(RunSetup setup) {
    setup.pc_readahead = GetParam();
    return KorblaneTest::Run(setup);
  }

  // The removal row for the directory `relative` of the tree ("" = the tree).
  std::string Row(const std::string& relative) const {
    // The program is given the host path, so its rows show that path in DOS form. For a tree at
    // "/tmp/k/tree" and "A\B" this gives "Removing \tmp\k\tree\A\B\Traz.trz". Directory names
    // appear in upper case, and the file is always written as Traz.trz whatever its case on disk.
    std::string dir = DosForm(tree_);
    if (!relative.empty()) dir += "\\" + relative;
    return "Removing " + dir + "\\Traz.trz\n";
  }
};

// Expected pre-order: root, A, A\B, A\B\C, then C\D. C itself has no row because it only holds
// other.txt. The total is 10 + 20 + 30 + 40 + 7 = 107.
TEST_P(WalkTest, WorkFilesAtSeveralDepths_RemovedInPreOrderWithTotal) {
  MakeFile("traz.trz", 10);
  MakeFile("a/TRAZ.TRZ", 20);
  MakeFile("a/b/Traz.Trz", 30);
  MakeFile("a/b/c/tRaZ.tRz", 40);
  MakeFile("c/other.txt", 5);
  MakeFile("c/d/traz.trz", 7);

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + Row("") + Row("A") + Row("A\\B") + Row("A\\B\\C") +
                         Row("C\\D") + "107 Bytes recoverd\n");
  // Directories are never removed, even once they are empty; only the work files go.
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"a", "d"},
                                          {"a/b", "d"},
                                          {"a/b/c", "d"},
                                          {"c", "d"},
                                          {"c/other.txt", "f:5"},
                                          {"c/d", "d"}}));
}

TEST_P(WalkTest, TreeWithoutWorkFiles_TotalZeroAndNothingRemoved) {
  MakeFile("a/plot.pic", 100);
  MakeFile("b/c/notes.txt", 3);
  const TreeListing before = ListTree(tree_);

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  // With nothing matched, the total line still appears, with 0.
  EXPECT_EQ(run.out, std::string(kBannerLine) + "0 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), before);
}

// Each case variant is its own file and gets its own row: 1 + 2 + 4 at the root and 8 + 16 in SUB,
// 31 in all. Every row reads Traz.trz, so their order within a directory is not visible.
TEST_P(WalkTest, SeveralCaseVariantsInOneDirectory_EachRemovedWithItsRow) {
  MakeFile("traz.trz", 1);
  MakeFile("TRAZ.TRZ", 2);
  MakeFile("Traz.Trz", 4);
  MakeFile("sub/traz.trz", 8);
  MakeFile("sub/TRAZ.trz", 16);
  MakeFile("sub/keep.txt", 1);

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + Row("") + Row("") + Row("") + Row("SUB") + Row("SUB") +
                         "31 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"sub", "d"}, {"sub/keep.txt", "f:1"}}));
}

// Besides the look-alike names, work files inside hidden directories (50 and 60 bytes) must stay.
// So must the directory chain traz.trz.d/traz, which only resembles the name. Only the 9-byte file
// in A goes.
TEST_P(WalkTest, OnlyWorkFilesAreRemoved_LookAlikesStay) {
  // Names that resemble the work file but are not TRAZ.TRZ, and work files
  // in places the walk must not enter (hidden directories).
  for (const char* name : {"traz.trzz", "traz.trz.bak", "xtraz.trz", "traz.tr", "traz", "traz.trz~",
                           "trazz.trz", ".traz.trz", "traz .trz", "TRAZ~1.TRZ"}) {
    MakeFile(std::string("a/") + name, 3);
  }
  MakeFile(".hidden/traz.trz", 50);
  MakeFile("a/.cache/deep/traz.trz", 60);
  MakeDirectory("traz.trz.d/traz");
  MakeFile("a/traz.trz", 9);
  // The expected listing is the tree as built, minus the one file that should be removed.
  TreeListing expected = ListTree(tree_);
  expected.erase("a/traz.trz");

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + Row("A") + "9 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), expected);
}

TEST_P(WalkTest, ByteTotal_EqualsSizesOfTheRemovedFiles) {
  // The sizes sum to 0 + 1 + 511 + 4096 + 65537 + 123457 = 193602.
  const std::size_t sizes[] = {0, 1, 511, 4096, 65537, 123457};
  std::size_t expected_total = 0;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    MakeFile("level" + std::to_string(i) + "/x/traz.trz", sizes[i]);
    expected_total += sizes[i];
  }

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  // The leading "\n" stops a larger total that merely ends in the same digits from matching.
  EXPECT_TRUE(run.out.ends_with("\n" + std::to_string(expected_total) + " Bytes recoverd\n")) << run.out;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_FALSE(fs::exists(tree_ / ("level" + std::to_string(i)) / "x/traz.trz"));
  }
}

// The read-only file in B is reached after the root file (10 bytes) is removed. The run then stops
// with exit code 5: C and B\Z are never reached, so their files stay.
TEST_P(WalkTest, ReadOnlyWorkFile_StopsWithAccessDeniedAndNothingAfterIt) {
  MakeFile("traz.trz", 10);
  const fs::path locked = MakeFile("b/traz.trz", 20);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  MakeFile("c/traz.trz", 30);
  MakeFile("b/z/traz.trz", 40);

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 5);
  // The removal row of the refused file stands, then the report; no total.
  const std::string rows = std::string(kBannerLine) + Row("") + Row("B");
  ASSERT_TRUE(run.out.starts_with(rows)) << run.out;
  // The report must be all that follows the rows. No total line means the walk ended at the
  // refusal.
  EXPECT_TRUE(IsAccessDeniedReport(run.out.substr(rows.size()))) << run.out;
  EXPECT_FALSE(fs::exists(tree_ / "traz.trz"));
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(tree_ / "c/traz.trz"));
  EXPECT_TRUE(fs::exists(tree_ / "b/z/traz.trz"));
}

// A directory named traz.trz is matched as a work file, and deleting it is refused after the root
// row is printed. The tree is left exactly as it was, and z/traz.trz is never reached.
TEST_P(WalkTest, DirectoryNamedLikeWorkFile_StopsWithAccessDenied) {
  MakeFile("traz.trz/inside.txt", 4);
  MakeFile("z/traz.trz", 4);
  const TreeListing before = ListTree(tree_);

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 5);
  const std::string rows = std::string(kBannerLine) + Row("");
  ASSERT_TRUE(run.out.starts_with(rows)) << run.out;
  EXPECT_TRUE(IsAccessDeniedReport(run.out.substr(rows.size()))) << run.out;
  EXPECT_EQ(ListTree(tree_), before);
}

// A start directory that does not exist is not an error: exit code 0 and a zero total.
TEST_P(WalkTest, MissingStartDirectory_TotalZero) {
  RunSetup setup;
  setup.arguments = {(tree_ / "missing").string()};
  setup.working_directory = scratch_;

  const RunOutput run = Run(setup);

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + "0 Bytes recoverd\n");
}

// The links up → .., self → ., b → a and abs → the tree all lead back into the tree. A is still
// walked only once, so its single 3-byte file gives one row, and every link is kept.
TEST_P(WalkTest, SymbolicLinkLoop_WalkedOnceAndLinksKept) {
  MakeFile("a/traz.trz", 3);
  MakeLink("a/up", "..");
  MakeLink("a/self", ".");
  MakeLink("b", "a");
  MakeLink("a/abs", tree_.string());
  TreeListing expected = ListTree(tree_);
  expected.erase("a/traz.trz");

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + Row("A") + "3 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), expected);
}

// The second link is created before `MakeDirectory("a")`, but `MakeLink` already creates the
// parent. Its relative target "../../outside/deep", seen from tree/a, resolves to
// root_/outside/deep.
TEST_P(WalkTest, LinksLeavingTheTree_NotFollowedAndTargetsKept) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside / "deep");
  std::ofstream(outside / "traz.trz") << "keep";
  std::ofstream(outside / "deep" / "traz.trz") << "keep";
  std::ofstream(outside / "data.bin") << "precious";
  MakeLink("out", outside.string());
  MakeLink("a/link.dir", "../../outside/deep");
  MakeDirectory("a");

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  // No work file lies inside the tree itself, so nothing is removed.
  EXPECT_EQ(run.out, std::string(kBannerLine) + "0 Bytes recoverd\n");
  EXPECT_TRUE(fs::exists(outside / "traz.trz"));
  EXPECT_TRUE(fs::exists(outside / "deep" / "traz.trz"));
}

// A link named traz.trz pointing at an 8-byte file is treated as a work file. The link is removed
// and the target is untouched.
TEST_P(WalkTest, WorkFileThatIsALinkToAFile_LinkRemovedTargetKept) {
  const fs::path target = root_ / "data.bin";
  std::ofstream(target) << "precious";
  MakeLink("traz.trz", target.string());

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  // Only the prefix is checked; this test does not fix what total the removed link adds.
  EXPECT_TRUE(run.out.starts_with(std::string(kBannerLine) + Row(""))) << run.out;
  // `symlink_status` looks at the link itself, so this is false only once the link is gone,
  // whatever the state of its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree_ / "traz.trz")));
  EXPECT_EQ(fs::file_size(target), 8u);
}

// A chain of 1000 directories all named d, with work files at depths 250, 500, 750 and 1000. The
// total is 250 + 500 + 750 + 1000 = 2500.
TEST_P(WalkTest, DeepTree_ThousandLevelsWalked) {
  constexpr int kLevels = 1000;
  std::string relative;
  std::string expected = kBannerLine;
  std::size_t total = 0;
  for (int level = 1; level <= kLevels; ++level) {
    relative += (level == 1 ? "" : "/") + std::string("d");
    if (level % 250 == 0) {
      MakeFile(relative + "/traz.trz", static_cast<std::size_t>(level));
      std::string dos_relative = relative;
      // The expected row spells the relative path in DOS form: upper case, joined with
      // backslashes.
      for (char& c : dos_relative) c = (c == '/') ? '\\' : static_cast<char>(std::toupper(c));
      expected += Row(dos_relative);
      total += static_cast<std::size_t>(level);
    }
  }
  MakeDirectory(relative);

  const RunOutput run = RunOnTree();

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, expected + std::to_string(total) + " Bytes recoverd\n");
  EXPECT_FALSE(fs::exists(tree_ / relative / "traz.trz"));
  // The deepest directory must remain after its file is removed.
  EXPECT_TRUE(fs::is_directory(tree_ / relative));
}

// Generated trees, each walked once with the read-ahead off and once, made
// again from the same seed, with it on: the same lines, the same tree left.
class ReadAheadTest : public KorblaneTest {
 protected:
  // A tree of directories with case variants of the work file, long and
  // hidden names, links to directories (in the tree, in a loop, out of it),
  // read-only files, one wide directory and one deep chain.
  void MakeTree(unsigned seed) {
    // With a fixed seed, and the draws always made in the same order, the same seed rebuilds the
    // same tree for both runs.
    std::mt19937 random(seed);
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside / "deep");
    std::ofstream(outside / "deep" / "traz.trz") << "keep";
    // The empty string stands for the tree root. New directories pick any existing entry as
    // parent, so the tree grows both wide and deep.
    std::vector<std::string> dirs{""};
    for (int i = 0; i < 60; ++i) {
      const std::string& parent = dirs[random() % dirs.size()];
      const char* const names[] = {"plots", "Run", "a long directory name", ".hidden", "x y"};
      // The index suffix keeps every name unique, even when the same base name is drawn twice.
      dirs.push_back((parent.empty() ? "" : parent + "/") + names[random() % 5] +
                     std::to_string(i));
      MakeDirectory(dirs.back());
    }
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      const std::string dir = dirs[d].empty() ? "" : dirs[d] + "/";
      const char* const work[] = {"traz.trz", "TRAZ.TRZ", "Traz.Trz", "tRAZ.trz"};
      // Zero to three work files per directory. Since v < 4, `(d + v) % 4` picks distinct case
      // variants within one directory.
      const int variants = static_cast<int>(random() % 4);
      for (int v = 0; v < variants; ++v) MakeFile(dir + work[(d + v) % 4], random() % 100);
      MakeFile(dir + "plot" + std::to_string(d) + ".pic", d);
      // About one draw in five adds a read-only .pic file. Its name is not a work file name, so it
      // is never deleted.
      if (random() % 5 == 0) {
        const fs::path locked = MakeFile(dir + "locked.pic", 3);
        fs::permissions(locked, fs::perms::owner_read);
      }
      // Draws 0–2 add a link (up the tree, out of it, or to a random directory in it); draws 3–5
      // add none. Case 2 makes an extra draw for its target.
      switch (random() % 6) {
        case 0:
          MakeLink(dir + "up", "..");
          break;
        case 1:
          MakeLink(dir + "out", outside.string());
          break;
        case 2:
          MakeLink(dir + "sideways", (tree_ / dirs[random() % dirs.size()]).string());
          break;
        default:
          break;
      }
    }
    // A wide directory of 150 subdirectories, each with a 1-byte work file, and a chain 150 levels
    // deep ending in a 9-byte work file.
    for (int i = 0; i < 150; ++i) MakeFile("wide/w" + std::to_string(i) + "/traz.trz", 1);
    std::string deep = "deep";
    for (int i = 0; i < 150; ++i) deep += "/d" + std::to_string(i);
    MakeFile(deep + "/traz.trz", 9);
  }
  // Removes the tree and what lies outside it.
  void Clear() {
    // The tree and the outside directory are removed and an empty tree is recreated, so `MakeTree`
    // can rebuild the same seed from nothing.
    fs::remove_all(tree_);
    fs::remove_all(root_ / "outside");
    fs::create_directory(tree_);
  }
  RunOutput Walk(const char* read_ahead) {
    RunSetup setup;
    setup.arguments = {tree_.string()};
    setup.working_directory = scratch_;
    // The read-ahead is set explicitly for each walk: "0" for off, "1" for on.
    setup.pc_readahead = read_ahead;
    return Run(setup);
  }
};

TEST_F(ReadAheadTest, GeneratedTrees_SameOutputAndTreeWithAndWithout) {
  // For each seed: build, walk with read-ahead off, snapshot the tree, clear, rebuild, and walk
  // with it on. Exit code, output and the tree left behind must all match the first walk.
  for (unsigned seed : {1u, 2u, 3u}) {
    MakeTree(seed);
    const RunOutput off = Walk("0");
    const TreeListing left_off = ListTree(tree_);
    Clear();
    MakeTree(seed);
    const RunOutput on = Walk("1");
    EXPECT_EQ(on.exit_code, off.exit_code) << seed;
    EXPECT_EQ(on.out, off.out) << seed;
    EXPECT_EQ(ListTree(tree_), left_off) << seed;
    // The work file outside the tree must survive even though links lead out to it.
    EXPECT_TRUE(fs::exists(root_ / "outside" / "deep" / "traz.trz")) << seed;
    // Checks that the off walk really removed something, so that equal outputs do not mean merely
    // two empty runs.
    EXPECT_NE(off.out.find("Removing"), std::string::npos) << seed;
    // Clearing at the end lets the next seed start from an empty tree.
    Clear();
  }
}

// Runs every `WalkTest` case twice, with PC_READAHEAD "0" and "1", named Off and On.
INSTANTIATE_TEST_SUITE_P(ReadAhead, WalkTest, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "0" ? "Off" : "On";
                         });

}  // namespace
}  // namespace korblane::testing
