// Directories reached through the descriptors of the current-directory chain:
// listings changed in place by a delete, changes of directory through a
// listing, directories replaced under an open node, and the descriptors held.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names.h"
#include "platform/runtime/runtime.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

using Names = std::vector<std::string>;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// What a search shows of each entry: name, attribute, size, link mark, id.
struct Shown {
  std::string name;
  std::uint8_t attribute = 0;
  std::uint32_t size = 0;
  bool is_link = false;
  FileId id{};
  bool operator==(const Shown&) const = default;
};

std::vector<Shown> Everything(Dos& dos, std::string_view pattern,
                              SearchDetail detail = SearchDetail::kFull) {
  std::vector<Shown> shown;
  SearchRecord record;
  for (int error = dos.FindFirst(pattern, attr::kAnyFile, record, detail); error == 0;
       error = dos.FindNext(record)) {
    shown.push_back({record.name, record.attribute, record.size, record.is_link, record.id});
  }
  return shown;
}

class DescriptorsTest : public ::testing::Test {
 protected:
  TempDir tree_;
  Dos dos_ = DosOver(tree_);
};

// After each delete through DOS, the listing it kept equals what a Dos that
// never saw the directory reads: the entry gone, aliases numbered afresh.
TEST_F(DescriptorsTest, ListingAfterDelete_EqualsAFreshRead) {
  tree_.File("dir/a long name one.pic", "1");
  tree_.File("dir/a long name two.pic", "22");
  tree_.File("dir/a long name three.pic", "333");
  tree_.File("dir/TRAZ.TRZ", "upper");
  tree_.File("dir/traz.trz", "lower!");
  tree_.File("dir/plain.pic", "p");
  tree_.File("dir/LONGNA~1.PIC", "holds an alias");
  tree_.File("dir/longnames.pic", "numbered after it");
  tree_.Dir("dir/sub");
  ASSERT_EQ(Everything(dos_, "dir\\*.*").size(), 11u);  // ".", "..", nine entries
  // Each step names an entry as the listing shows it at that moment.
  const struct {
    const char* path;
    Names expected;  // the names afterwards, in order
  } steps[] = {
      {"dir\\ALONGN~1.PIC",
       {".", "..", "ALONGN~1.PIC", "ALONGN~2.PIC", "LONGNA~1.PIC", "LONGNA~2.PIC", "PLAIN.PIC", "SUB",
        "TRAZ.TRZ", "TRAZ~1.TRZ"}},
      // A case twin takes the name its twin leaves.
      {"dir\\TRAZ.TRZ",
       {".", "..", "ALONGN~1.PIC", "ALONGN~2.PIC", "LONGNA~1.PIC", "LONGNA~2.PIC", "PLAIN.PIC", "SUB",
        "TRAZ.TRZ"}},
      {"dir\\alongn~2.pic",
       {".", "..", "ALONGN~1.PIC", "LONGNA~1.PIC", "LONGNA~2.PIC", "PLAIN.PIC", "SUB", "TRAZ.TRZ"}},
      // Names showing as themselves, alone: the aliases stay as they are.
      {"dir\\traz.trz", {".", "..", "ALONGN~1.PIC", "LONGNA~1.PIC", "LONGNA~2.PIC", "PLAIN.PIC", "SUB"}},
      {"dir\\PLAIN.PIC", {".", "..", "ALONGN~1.PIC", "LONGNA~1.PIC", "LONGNA~2.PIC", "SUB"}},
      // A host name shaped like an alias: the alias after it moves down.
      {"dir\\LONGNA~1.PIC", {".", "..", "ALONGN~1.PIC", "LONGNA~1.PIC", "SUB"}},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(dos_.Delete(step.path), 0) << step.path;
    const std::vector<Shown> kept = Everything(dos_, "dir\\*.*");
    Dos fresh = DosOver(tree_);
    EXPECT_EQ(kept, Everything(fresh, "dir\\*.*")) << step.path;
    Names names;
    for (const Shown& s : kept) names.push_back(s.name);
    EXPECT_EQ(names, step.expected) << step.path;
  }
  // The names lead where a fresh read says they lead: "three" sorts before
  // "two", so it took the first alias and kept it.
  EXPECT_EQ(dos_.HostPath("dir\\ALONGN~1.PIC"), (tree_ / "dir/a long name three.pic").string());
  EXPECT_EQ(Found(dos_, "dir\\ALONGN~1.PIC").size, 3u);

  // A directory whose names all show as themselves keeps them, in order.
  for (const char* name : {"c.pic", "a.pic", "d.pic", "b.pic"}) tree_.File(std::string("plain/") + name, name);
  ASSERT_EQ(Everything(dos_, "plain\\*.*").size(), 6u);
  for (const char* path : {"plain\\B.PIC", "plain\\a.pic", "plain\\D.PIC"}) {
    ASSERT_EQ(dos_.Delete(path), 0) << path;
    Dos fresh = DosOver(tree_);
    EXPECT_EQ(Everything(dos_, "plain\\*.*"), Everything(fresh, "plain\\*.*")) << path;
  }
  EXPECT_EQ(Listing(dos_, "plain\\*.*", 0), Names{"C.PIC"});
}

// A search in progress keeps the entries it found when one is deleted.
TEST_F(DescriptorsTest, DeleteDuringASearch_TheSearchCarriesOn) {
  tree_.File("a.pic", "a");
  tree_.File("b.pic", "b");
  tree_.File("c.pic", "c");
  SearchRecord record;
  ASSERT_EQ(dos_.FindFirst("*.PIC", 0, record), 0);
  EXPECT_EQ(record.name, "A.PIC");
  ASSERT_EQ(dos_.Delete("B.PIC"), 0);
  ASSERT_EQ(dos_.FindNext(record), 0);
  EXPECT_EQ(record.name, "B.PIC");
  ASSERT_EQ(dos_.FindNext(record), 0);
  EXPECT_EQ(record.name, "C.PIC");
  EXPECT_EQ(dos_.FindNext(record), error::kNoMoreFiles);
  EXPECT_EQ(Listing(dos_, "*.PIC", 0), (Names{"A.PIC", "C.PIC"}));
}

// A delete while a search holds a large listing changes a copy of it; the
// copy finds names by their host names through its own names, even once the
// search has let the original go.
TEST_F(DescriptorsTest, DeleteDuringASearchOfALargeListing_TheCopyFindsHostNames) {
  constexpr int kFiles = 40;  // more than a listing scans name by name
  for (int i = 0; i < kFiles; ++i) tree_.File("a long file name " + std::to_string(i) + ".pic");
  {
    SearchRecord record;
    ASSERT_EQ(dos_.FindFirst("*.*", 0, record), 0);
    // The original's table of host names is made, then the copy is changed.
    ASSERT_TRUE(dos_.HostPath("a long file name 7.pic").has_value());
    ASSERT_EQ(dos_.Delete("a long file name 3.pic"), 0);
    ASSERT_EQ(dos_.FindNext(record), 0);
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "a long file name " + std::to_string(i) + ".pic";
    EXPECT_EQ(dos_.HostPath(name).has_value(), i != 3) << name;
  }
  Dos fresh = DosOver(tree_);
  EXPECT_EQ(Everything(dos_, "*.*"), Everything(fresh, "*.*"));
}

TEST_F(DescriptorsTest, ChangeIntoAChildNamedByItsAlias) {
  tree_.File("long directory name/inner.pic", "i");
  tree_.File("Twin/upper.pic");
  tree_.File("twin/lower.pic");
  EXPECT_EQ(Listing(dos_, "*.*", attr::kDirectory), (Names{"LONGDI~1", "TWIN", "TWIN~1"}));
  const struct {
    const char* alias;
    const char* host;
    const char* file;
    const char* shown;  // the current directory as DOS reports it
  } cases[] = {
      {"LONGDI~1", "long directory name", "INNER.PIC", "LONGDI~1"},
      {"twin~1", "twin", "LOWER.PIC", "TWIN~1"},
      {"TWIN", "Twin", "UPPER.PIC", "TWIN"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(dos_.ChangeDirectory(std::string("\\") + c.alias), 0) << c.alias;
    EXPECT_EQ(dos_.HostPath("."), (tree_ / c.host).string()) << c.alias;
    EXPECT_EQ(Listing(dos_, "*.*", 0), Names{c.file}) << c.alias;
    EXPECT_EQ(dos_.CurrentDirectory(0).value, c.shown) << c.alias;
    ASSERT_EQ(dos_.ChangeDirectory(".."), 0);
  }
}

// The current directory is removed and made again by another program: DOS
// sees what now bears its name, as it would through the path.
TEST_F(DescriptorsTest, DirectoryRemovedAndMadeAgain_UnderAnOpenNode) {
  tree_.File("a/b/old.pic", "o");
  ASSERT_EQ(dos_.ChangeDirectory("a\\b"), 0);
  EXPECT_EQ(Listing(dos_, "*.*", 0), Names{"OLD.PIC"});

  std::filesystem::remove_all(tree_ / "a/b");
  SearchRecord record;
  EXPECT_EQ(dos_.FindFirst("*.*", 0, record), error::kPathNotFound);
  EXPECT_EQ(dos_.ChangeDirectory("."), error::kPathNotFound);

  tree_.File("a/b/new.pic", "n");
  EXPECT_EQ(Listing(dos_, "*.*", 0), Names{"NEW.PIC"});
  EXPECT_EQ(dos_.ChangeDirectory("."), 0);

  // The parent too: the chain finds the new one by name.
  std::filesystem::remove_all(tree_ / "a");
  tree_.File("a/b/newer.pic", "n");
  EXPECT_EQ(Listing(dos_, "*.*", 0), Names{"NEWER.PIC"});
  EXPECT_EQ(Found(dos_, "newer.pic").size, 1u);
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "A\\B");
  ASSERT_EQ(dos_.ChangeDirectory(".."), 0);
  EXPECT_EQ(Listing(dos_, "*.*", attr::kDirectory), (Names{".", "..", "B"}));
}

TEST_F(DescriptorsTest, ManyChangesOfDirectory_HoldABoundedNumberOfDescriptors) {
  constexpr int kDirectories = 300;
  for (int i = 0; i < kDirectories; ++i) tree_.File("d" + std::to_string(i) + "/f.pic", "f");
  const std::size_t before = OpenDescriptors();
  {
    Dos dos = DosOver(tree_);
    for (int change = 0; change < 100'000; change += 2) {
      const std::string name = "D" + std::to_string((change / 2) % kDirectories);
      ASSERT_EQ(dos.ChangeDirectory(name), 0) << name;
      if (change % 50 == 0) {
        ASSERT_EQ(Listing(dos, "*.*", 0), Names{"F.PIC"}) << name;
      }
      ASSERT_EQ(dos.ChangeDirectory(".."), 0);
    }
    // Fewer than one a directory: the least used are closed.
    EXPECT_LT(OpenDescriptors(), before + kDirectories / 2);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// More directories than the listings kept, searched, changed on the host and
// deleted from in a random order: every search shows its own directory as it
// now is, whichever listings were dropped and read again in between.
TEST_F(DescriptorsTest, ManyDirectoriesInRandomOrder_EachSearchShowsItsOwnDirectory) {
  constexpr int kDirectories = 150;
  std::vector<std::set<std::string>> model(kDirectories);
  for (int d = 0; d < kDirectories; ++d) {
    for (int f = 0; f < 3; ++f) {
      tree_.File("d" + std::to_string(d) + "/f" + std::to_string(f) + ".pic");
      model[d].insert("F" + std::to_string(f) + ".PIC");
    }
  }
  std::mt19937 random(7);
  int next_file = 3;
  for (int step = 0; step < 4000; ++step) {
    const int d = static_cast<int>(random() % kDirectories);
    const std::string dir = "D" + std::to_string(d);
    switch (random() % 4) {
      case 0: {  // a file made by another program
        const std::string name = "f" + std::to_string(next_file++) + ".pic";
        tree_.File("d" + std::to_string(d) + "/" + name);
        model[d].insert(dosname::UpperAscii(name));
        break;
      }
      case 1:  // a file deleted through DOS
        if (!model[d].empty()) {
          const std::string name = *model[d].begin();
          ASSERT_EQ(dos_.Delete(dir + "\\" + name), 0) << dir << name;
          model[d].erase(model[d].begin());
        }
        break;
      default: {
        const Names listed = Listing(dos_, dir + "\\*.*", 0);
        ASSERT_EQ(std::set<std::string>(listed.begin(), listed.end()), model[d]) << dir;
      }
    }
  }
}

// A current directory deeper than the descriptors kept open still works all
// the way down and back up.
TEST_F(DescriptorsTest, CurrentDirectoryDeeperThanTheDescriptorsHeld) {
  constexpr int kDepth = 300;
  std::string relative = "deep";
  for (int i = 0; i < kDepth; ++i) relative += "/L" + std::to_string(i);
  tree_.File(relative + "/bottom.pic", "b");
  ASSERT_EQ(dos_.ChangeDirectory("deep"), 0);
  for (int i = 0; i < kDepth; ++i) ASSERT_EQ(dos_.ChangeDirectory("L" + std::to_string(i)), 0);
  EXPECT_EQ(Listing(dos_, "*.*", 0), Names{"BOTTOM.PIC"});
  EXPECT_EQ(dos_.HostPath("bottom.pic"), (tree_ / relative / "bottom.pic").string());
  for (int i = kDepth - 1; i >= 0; --i) {
    ASSERT_EQ(dos_.ChangeDirectory(".."), 0);
    ASSERT_EQ(Listing(dos_, "*.*", attr::kDirectory), (Names{".", "..", "L" + std::to_string(i)}));
  }
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "DEEP");
}

// A listing that reads nothing from the host shows what the full one shows,
// less what only the host's status tells.
TEST_F(DescriptorsTest, ListedDetail_AgreesWithTheFullSearch) {
  tree_.File("top/five.pic", "12345");
  tree_.File("top/locked.pic", "xy");
  tree_.Mode("top/locked.pic", 0444);
  tree_.File("top/.dotfile", "abc");
  tree_.Dir("top/child");
  tree_.Link("child", "top/linked");
  tree_.Link("nothing", "top/broken");
  const std::vector<Shown> full = Everything(dos_, "top\\*.*");
  const std::vector<Shown> listed = Everything(dos_, "top\\*.*", SearchDetail::kListed);
  ASSERT_EQ(listed.size(), full.size());
  for (std::size_t i = 0; i < full.size(); ++i) {
    const std::string& name = full[i].name;
    EXPECT_EQ(listed[i].name, name);
    EXPECT_EQ(listed[i].attribute, full[i].attribute & ~attr::kReadOnly) << name;
    EXPECT_EQ(listed[i].is_link, full[i].is_link) << name;
    EXPECT_EQ(listed[i].size, 0u) << name;
    if (name == "." || name == "..") continue;
    if (name != "BROKEN") {
      EXPECT_EQ(listed[i].id, full[i].id) << name;
    }
  }
}

// "." of a listed search carries the identity of the directory listed,
// whether the search read the directory or used its listing again, and ".."
// never does: a walk compares the first with what the parent listed.
TEST_F(DescriptorsTest, ListedDot_CarriesTheDirectorysIdentity) {
  tree_.File("top/inner/file.pic");
  tree_.File("top/other/file.pic");
  const std::vector<Shown> top = Everything(dos_, "top\\*.*", SearchDetail::kListed);
  ASSERT_EQ(top.size(), 4u);  // ".", "..", INNER, OTHER
  const struct {
    const char* dir;
    FileId listed_id;
    bool read_first;  // a search for one name reads the directory first
  } cases[] = {{"top\\inner", top[2].id, true}, {"top\\other", top[3].id, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(dos_.ChangeDirectory(c.dir), 0) << c.dir;
    SearchRecord record;
    if (c.read_first) {
      ASSERT_EQ(dos_.FindFirst("file.pic", attr::kAnyFile, record), 0);
    }
    ASSERT_EQ(dos_.FindFirst("*.*", attr::kDirectory, record, SearchDetail::kListed), 0);
    ASSERT_EQ(record.name, ".");
    EXPECT_EQ(record.id, dos_.Identify(".").value()) << c.dir;
    EXPECT_EQ(record.id, c.listed_id) << c.dir;
    EXPECT_NE(record.id, FileId{}) << c.dir;
    ASSERT_EQ(dos_.FindNext(record), 0);
    ASSERT_EQ(record.name, "..");
    EXPECT_EQ(record.id, FileId{}) << c.dir;
    ASSERT_EQ(dos_.ChangeDirectory("\\"), 0);
  }
}

}  // namespace
}  // namespace pc::testing
