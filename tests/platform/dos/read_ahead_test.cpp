// Directories read ahead of a walk on a second thread: what every call
// returns is what it returns without, stale reads are dropped, and the
// descriptors held stay bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/freshness.h"
#include "platform/dos/listing.h"
#include "platform/dos/listing_cache.h"
#include "platform/dos/nodes.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A depth-first walk through DOS as a clean-up walk makes it: every
// directory's listed entries (name, attribute, id) as one line each, in
// order; `at_each` runs just before each directory is entered.
std::vector<std::string> Walk(Dos& dos, const std::function<void(const std::string&)>& at_each = {}) {
  std::vector<std::string> lines;
  // Each level's search, and whether its current entry is yet to be looked at.
  std::vector<std::pair<SearchRecord, bool>> stack;
  const auto list = [&](const std::string& dir) {
    SearchRecord record;
    if (dos.FindFirst("*.*", attr::kDirectory, record, SearchDetail::kListed) != 0) return false;
    std::string line = dir + ":";
    for (SearchRecord copy = record;;) {
      line += " " + copy.name + "/" + std::to_string(copy.attribute);
      if (dos.FindNext(copy) != 0) break;
    }
    lines.push_back(line);
    dos.ReadAheadOf(record);
    stack.emplace_back(record, true);
    return true;
  };
  std::vector<std::string> dirs{"C:\\"};
  if (dos.ChangeDirectory("C:\\") != 0 || !list("C:\\")) return lines;
  while (!stack.empty()) {
    auto& [top, fresh] = stack.back();
    if (!std::exchange(fresh, false) && dos.FindNext(top) != 0) {
      stack.pop_back();
      dirs.pop_back();
      if (!stack.empty()) dos.ChangeDirectory("..");
      continue;
    }
    if ((top.attribute & attr::kDirectory) == 0 || top.is_link || top.name == "." ||
        top.name == "..") {
      continue;
    }
    const std::string child = dirs.back() + top.name + "\\";
    if (at_each) at_each(child);
    if (dos.ChangeDirectory(top.name) != 0) continue;
    dirs.push_back(child);
    if (!list(child)) {
      dirs.pop_back();
      dos.ChangeDirectory("..");
    }
  }
  return lines;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  // A tree of `wide` directories of `files` files each under "top", one
  // chain `deep` levels down, a few links.
  void MakeTree(int wide, int files, int deep) {
    for (int d = 0; d < wide; ++d) {
      for (int f = 0; f < files; ++f) {
        tree_.File("top/dir " + std::to_string(d) + "/f" + std::to_string(f) + ".pic", "x");
      }
    }
    std::string chain = "deep";
    for (int i = 0; i < deep; ++i) chain += "/L" + std::to_string(i);
    tree_.File(chain + "/bottom.pic");
    tree_.Link("top", "deep/up");
    tree_.Link("nothing", "top/broken");
  }
  Dos Over(bool read_ahead) {
    Dos dos = DosOver(tree_);
    dos.SetReadAhead(read_ahead);
    return dos;
  }

  TempDir tree_;
};

TEST_F(ReadAheadTest, Walk_ShowsTheSameWithAndWithout) {
  MakeTree(30, 5, 40);
  Dos off = Over(false);
  const std::vector<std::string> expected = Walk(off);
  EXPECT_EQ(off.ReadAheadStatistics().read, 0u);
  // The walk racing the worker, which may or may not be ahead.
  Dos racing = Over(true);
  EXPECT_EQ(Walk(racing), expected);
  // The worker done with what is within reach before each directory is
  // entered: every listing comes from it.
  Dos settled = Over(true);
  EXPECT_EQ(Walk(settled, [&](const std::string&) { settled.SettleReadAhead(); }), expected);
  const Dos::ReadAheadCounts counts = settled.ReadAheadStatistics();
  EXPECT_GT(counts.taken, 60u);  // of the 73 directories, all but the start and those behind links
  EXPECT_LE(counts.taken + counts.dropped, counts.read);
}

// Directories read ahead, then changed before they are entered: the walk
// shows them as they are when entered.
TEST_F(ReadAheadTest, ChangedAfterTheRead_ShownAsTheyAreNow) {
  MakeTree(6, 2, 0);
  Dos on = Over(true);
  Dos off = Over(false);
  int changes = 0;
  const auto change = [&](Dos& dos) {
    return [&](const std::string& entering) {
      if (entering != "C:\\TOP\\DIR0~1\\") return;
      dos.SettleReadAhead();
      // The next directories were read; now they change.
      tree_.File("top/dir 1/new.pic");
      std::filesystem::remove(tree_ / "top/dir 2/f0.pic");
      std::filesystem::remove_all(tree_ / "top/dir 3");
      tree_.File("top/dir 3/other.pic");
      ++changes;
    };
  };
  const std::vector<std::string> with = Walk(on, change(on));
  // The same tree again, the same changes, no read-ahead.
  std::filesystem::remove_all(tree_ / "top");
  std::filesystem::remove_all(tree_ / "deep");
  MakeTree(6, 2, 0);
  const std::vector<std::string> without = Walk(off, change(off));
  ASSERT_EQ(changes, 2);
  EXPECT_EQ(with, without);
  EXPECT_GT(on.ReadAheadStatistics().dropped, 0u);
}

// Descriptors: the read-ahead holds a few beyond the directory budget while
// the walk goes on, and none once it is gone.
TEST_F(ReadAheadTest, DescriptorsHeld_BoundedAndGivenBack) {
  MakeTree(200, 1, 300);
  const std::size_t before = OpenDescriptors();
  std::size_t most = 0;
  {
    Dos on = Over(true);
    Walk(on, [&](const std::string&) { most = std::max(most, OpenDescriptors()); });
    EXPECT_GT(on.ReadAheadStatistics().taken, 0u);
    // Hinted but never entered: dropped with the Dos.
    ASSERT_EQ(on.ChangeDirectory("C:\\TOP"), 0);
    SearchRecord record;
    ASSERT_EQ(on.FindFirst("*.*", attr::kDirectory, record, SearchDetail::kListed), 0);
    on.ReadAheadOf(record);
    on.SettleReadAhead();
  }
  // The directory budget (128), and for the read-ahead four directories and
  // the duplicated parents they are read from.
  EXPECT_LE(most, before + 128 + 4 + 4);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ReadAheadFromEnvironment, ZeroOrNothingOffAnythingButOneRefused) {
  const char* saved = getenv("PC_READAHEAD");
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  const struct {
    const char* value;
    std::optional<bool> expected;
  } cases[] = {{"", false}, {"0", false}, {"yes", std::nullopt}, {"2", std::nullopt}};
  for (const auto& c : cases) {
    setenv("PC_READAHEAD", c.value, 1);
    std::string error;
    EXPECT_EQ(Dos::ReadAheadFromEnvironment(error), c.expected) << c.value;
    EXPECT_EQ(error.find("PC_READAHEAD") != std::string::npos, !c.expected) << c.value;
  }
  if (restore) {
    setenv("PC_READAHEAD", restore->c_str(), 1);
  } else {
    unsetenv("PC_READAHEAD");
  }
}

// A listing handed over from the read-ahead is used unconfirmed only when the
// directory's last change had settled before the read: one read in the tick
// of a change carries the stamp a second change in that tick leaves, and is
// confirmed on its first use. Here the directory is changed after the read
// and the listing given its stamp now, as a change in the same tick leaves it.
TEST(ReadAheadHandOver, ListingReadBeforeItsStampSettled_ConfirmedOnFirstUse) {
  TempDir tree;
  tree.File("d/a.pic");
  const auto root =
      dosfs::DirNode::Root(tree.root().string(), std::make_shared<dosfs::DescriptorBudget>());
  const auto d = dosfs::DirNode::Child(root, "d");
  dosfs::UniqueFd fd(open((tree / "d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  const timespec read_at = dosfs::CoarseNow();
  int error_number = 0;
  std::shared_ptr<dosfs::Listing> ahead = dosfs::Listing::ReadAhead(fd.get(), error_number);
  ASSERT_TRUE(ahead);
  tree.File("d/b.pic");
  struct stat now {};
  ASSERT_EQ(fstat(fd.get(), &now), 0);
  d->Adopt(std::move(fd));
  ahead->Attach(d, dosfs::StampOf(now), read_at);
  ASSERT_FALSE(ahead->trusted());

  dosfs::ListingCache cache;
  cache.Prepared(d, ahead);
  const std::shared_ptr<dosfs::Listing> used = cache.Get(d, error_number);
  ASSERT_TRUE(used);
  EXPECT_TRUE(used->FindHostName("b.pic").has_value());
  EXPECT_TRUE(used->FindHostName("a.pic").has_value());
}

}  // namespace
}  // namespace pc::testing
