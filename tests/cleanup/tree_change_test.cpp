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

class TreeChangeTest : public KorblaneTest {
 protected:
  // Runs KORBLANE in process on C:\TREE (C: is the test's directory), calling
  // `change` once, when the walk is about to enter `dir` (relative to the
  // tree, "A\B").
  int RunChanging(const std::string& dir, const std::function<void()>& change) {
    pc::Dos dos(pc::Dos::DriveMap{{kDriveC, root_.string()}});
    dos.SetCurrentDrive(kDriveC);
    const std::string target = "C:\\TREE\\" + dir + "\\";
    WalkHook hook = [&](std::string_view entering) {
      entered_ += std::string(entering) + "\n";
      if (entering == target) change();
    };
    return RunKorblane({"C:\\TREE"}, dos, out_, ScreenOptions{}, hook);
  }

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
};

TEST_F(TreeChangeTest, DirectoryRemovedBeforeItIsEntered_PassedOverAndTheRestCleaned) {
  MakeFile("traz.trz", 1);
  MakeFile("a/traz.trz", 10);
  MakeFile("a/deep/traz.trz", 100);
  MakeFile("b/traz.trz", 1000);

  const int exit_code = RunChanging("A", [&] { fs::remove_all(tree_ / "a"); });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("") + Row("B") + "1001 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"b", "d"}}));
}

TEST_F(TreeChangeTest, DirectoryBeingWalkedRemoved_WalkCarriesOnWithItsParentsSiblings) {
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

TEST_F(TreeChangeTest, DirectoryReplacedByLinkOutOfTheTree_NotFollowed) {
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

TEST_F(TreeChangeTest, DirectoryReplacedByLinkIntoTheTree_WalkedOnceOnly) {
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

TEST_F(TreeChangeTest, WorkFileMadeReadOnlyBeforeItsDirectory_StopsWithAccessDenied) {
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

TEST_F(TreeChangeTest, WorkFileAddedToADirectoryAlreadyWalked_LeftAndNotCounted) {
  MakeFile("a/traz.trz", 10);
  MakeDirectory("b");

  const int exit_code = RunChanging("B", [&] { MakeFile("a/traz.trz", 77); });

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str(), std::string(kBannerLine) + Row("A") + "10 Bytes recoverd\n");
  EXPECT_EQ(ListTree(tree_), (TreeListing{{"a", "d"}, {"a/traz.trz", "f:77"}, {"b", "d"}}));
}

}  // namespace
}  // namespace korblane::testing
