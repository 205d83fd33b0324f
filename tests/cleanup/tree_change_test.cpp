// KORBLANE over a tree that changes while it walks: the walk's hook changes
// the host tree just before a directory is entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "cleanup/korblane.h"
#include "cleanup/korblane_fixture.h"
#include "platform/dos/dos.h"

namespace korblane::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBannerLine = "Korblane utility    --   Removes all traz.TRZ files\n";
constexpr int kDriveC = 2;

// Every case runs with the read-ahead off and on (GetParam()).
class TreeChangeTest : public KorblaneTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Runs KORBLANE in process on C:\TREE (C: is the test's directory), calling
  // `change` once, when the walk is about to enter `dir` (relative to the
  // tree, "A\B").
  int RunChanging(const std::string& dir, const std::function<void()>& change) {
    pc::Dos dos(pc::Dos::DriveMap{{kDriveC, root_.string()}});
    dos.SetCurrentDrive(kDriveC);
    dos.SetReadAhead(GetParam());
    dos_ = &dos;
    const std::string target = "C:\\TREE\\" + dir + "\\";
    WalkHook hook = [&](std::string_view entering) {
      entered_ += std::string(entering) + "\n";
      if (entering == target) change();
    };
    const int exit_code = RunKorblane({"C:\\TREE"}, dos, out_, ScreenOptions{}, hook);
    statistics_ = dos.ReadAheadStatistics();
    dos_ = nullptr;
    return exit_code;
  }
  // Within `change`: waits until the directories the walk will enter next
  // are read ahead, so that the change comes after their reading.
  void Settle() { dos_->SettleReadAhead(); }

  static std::string Row(const std::string& dir) {
    return "Removing C:\\TREE\\" + dir + (dir.empty() ? "" : "\\") + "Traz.trz\n";
  }

  // A directory beside the tree, which the walk must never reach.
  fs::path Outside() {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "TRAZ.TRZ") << "keep";
    return outside;
  }

  std::ostringstream out_;
  std::string entered_;  // every directory the hook saw, in order
  pc::Dos* dos_ = nullptr;  // the Dos of the run in progress
  pc::Dos::ReadAheadCounts statistics_;  // of the last run
};

TEST_P(TreeChangeTest, DirectoryRemovedBeforeItIsEntered_PassedOverAndTheRestCleaned) {
  MakeFile("traz.trz", 1);
  MakeFile("a/traz.trz", 10);
  MakeFile("a/deep/traz.trz", 100);
  MakeFile("b/traz.trz", 1000);

  const int exit_code = RunChanging("A", [&] { fs::remove_all(tree_ / "a"); });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("") + Row("B") + "1001 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"b", "d"}}));
}

TEST_P(TreeChangeTest, DirectoryBeingWalkedRemoved_WalkCarriesOnWithItsParentsSiblings) {
  MakeFile("a/traz.trz", 10);
  MakeFile("a/b/traz.trz", 100);
  MakeFile("a/c/traz.trz", 200);
  MakeFile("z/traz.trz", 1000);
  MakeFile("z/plot.pic", 5);

  // A's own work file is gone when its subdirectory B is about to be
  // entered; then all of A goes.
  const int exit_code = RunChanging("A\\B", [&] { fs::remove_all(tree_ / "a"); });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("A") + Row("Z") + "1010 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"z", "d"}, {"z/plot.pic", "f:5"}}));
  EXPECT_NE(entered_.find("C:\\TREE\\Z\\"), std::string::npos) << entered_;
}

TEST_P(TreeChangeTest, DirectoryReplacedByLinkOutOfTheTree_NotFollowed) {
  const fs::path outside = Outside();
  MakeFile("a/traz.trz", 10);
  MakeFile("b/traz.trz", 1000);

  const int exit_code = RunChanging("A", [&] {
    fs::remove_all(tree_ / "a");
    fs::create_directory_symlink(outside, tree_ / "a");
  });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("B") + "1000 Bytes recoverd\n");
  EXPECT_TRUE(fs::exists(outside / "TRAZ.TRZ")) << "a work file outside the tree was deleted";
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"a", "l:" + outside.string()}, {"b", "d"}}));
}

TEST_P(TreeChangeTest, DirectoryReplacedByLinkIntoTheTree_WalkedOnceOnly) {
  MakeFile("a/traz.trz", 10);
  MakeFile("b/x/traz.trz", 100);

  // A becomes a link to B\X, which the walk reaches later on its own path.
  const int exit_code = RunChanging("A", [&] {
    fs::remove_all(tree_ / "a");
    fs::create_directory_symlink(tree_ / "b" / "x", tree_ / "a");
  });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("B\\X") + "100 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_),
            (TreeListing{{"a", "l:" + (tree_ / "b" / "x").string()}, {"b", "d"}, {"b/x", "d"}}));
}

TEST_P(TreeChangeTest, WorkFileMadeReadOnlyBeforeItsDirectory_StopsWithAccessDenied) {
  MakeFile("a/traz.trz", 10);
  const fs::path locked = MakeFile("b/traz.trz", 20);
  MakeFile("c/traz.trz", 30);

  const int exit_code = RunChanging("B", [&] {
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  });

  EXPECT_EQ(exit_code, 5);
  const std::string rows = std::string(kBannerLine) + Row("A") + Row("B");
  ASSERT_TRUE(out_.str().starts_with(rows)) << out_.str();
  EXPECT_TRUE(std::regex_match(out_.str().substr(rows.size()),
                               std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
      << out_.str();
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(tree_ / "c/traz.trz")) << "nothing is deleted after the refusal";
  EXPECT_FALSE(fs::exists(tree_ / "a/traz.trz"));
}

TEST_P(TreeChangeTest, WorkFileAddedToADirectoryAlreadyWalked_LeftAndNotCounted) {
  MakeFile("a/traz.trz", 10);
  MakeDirectory("b");

  const int exit_code = RunChanging("B", [&] { MakeFile("a/traz.trz", 77); });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("A") + "10 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"a", "d"}, {"a/traz.trz", "f:77"}, {"b", "d"}}));
}

// The siblings after A are read ahead before A is entered, then changed:
// each change shows as it does without the read-ahead, which reads them
// only when it enters them.
TEST_P(TreeChangeTest, SiblingsChangedAfterTheyWereReadAhead_SeenAsTheyAreNow) {
  const fs::path outside = Outside();
  MakeFile("a/plot.pic", 1);
  MakeFile("b/traz.trz", 10);
  MakeFile("c/traz.trz", 20);
  MakeDirectory("d");
  MakeFile("e/traz.trz", 40);
  MakeFile("f/traz.trz", 50);

  const int exit_code = RunChanging("A", [&] {
    Settle();
    fs::remove_all(tree_ / "b");  // replaced by a link out of the tree
    fs::create_directory_symlink(outside, tree_ / "b");
    fs::remove(tree_ / "c/traz.trz");  // its work file gone
    MakeFile("d/TRAZ.TRZ", 30);        // a work file added
    fs::rename(tree_ / "e", root_ / "e moved");  // moved out, another made in its place
    MakeFile("e/other.pic", 1);
  });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("D") + Row("F") + "80 Bytes recoverd\n");
  EXPECT_TRUE(fs::exists(outside / "TRAZ.TRZ"));
  EXPECT_TRUE(fs::exists(root_ / "e moved/traz.trz"));
  if (GetParam()) {
    EXPECT_GT(statistics_.read, 0u);
    EXPECT_GT(statistics_.dropped, 0u) << "the changed directories were read ahead";
  }
}

// A wide tree walked while the worker races a hook that changes the
// directories ahead of the walk at every step, with no settling: whatever
// the worker had read, the walk sees each directory as it is when entered.
TEST_P(TreeChangeTest, ChangesRacingTheWorker_EachDirectoryAsItIsWhenEntered) {
  constexpr int kDirectories = 40;
  const auto name = [](int i) { return "d" + std::to_string(100 + i); };
  // Work files in every other directory at first, to be taken away again.
  for (int i = 0; i < kDirectories; ++i) {
    if (i % 2 == 1) MakeFile(name(i) + "/traz.trz", 1000);
    MakeDirectory(name(i));
  }
  pc::Dos dos(pc::Dos::DriveMap{{kDriveC, root_.string()}});
  dos.SetCurrentDrive(kDriveC);
  dos.SetReadAhead(GetParam());
  // Entering directory k gives the next one a work file of k + 1 bytes and
  // takes away the one after it: every directory but the first holds a work
  // file when it is entered, of its own number of bytes.
  WalkHook hook = [&](std::string_view entering) {
    const int k = std::stoi(std::string(entering.substr(9, 3))) - 100;
    if (k + 1 < kDirectories) MakeFile(name(k + 1) + "/traz.trz", static_cast<std::size_t>(k + 1));
    if (k + 2 < kDirectories) fs::remove(tree_ / name(k + 2) / "traz.trz");
  };
  const int exit_code = RunKorblane({"C:\\TREE"}, dos, out_, ScreenOptions{}, hook);

  std::string expected = kBannerLine;
  int total = 0;
  for (int i = 1; i < kDirectories; ++i) {
    expected += Row("D" + std::to_string(100 + i));
    total += i;
  }
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), expected + std::to_string(total) + " Bytes recoverd\n");
  for (int i = 0; i < kDirectories; ++i) EXPECT_FALSE(fs::exists(tree_ / name(i) / "traz.trz")) << i;
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, TreeChangeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "On" : "Off";
                         });

}  // namespace
}  // namespace korblane::testing
