#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

using Names = std::vector<std::string>;

class SearchDetailTest : public ::testing::Test {
 protected:
  SearchDetailTest() {
    tree_.File("top/five.pic", "12345");
    tree_.File("top/locked.pic", "xy");
    tree_.Mode("top/locked.pic", 0444);
    tree_.File("top/.dotfile", "abc");
    tree_.File("top/a long name.txt", "1234567");
    tree_.Dir("top/child");
    tree_.File("top/child/deep.pic", "d");
    tree_.Link("child", "top/linked");
  }

  // Every record a search returns, by name.
  std::map<std::string, SearchRecord> Records(std::string_view pattern, std::uint8_t attribute,
                                              SearchDetail detail) {
    std::map<std::string, SearchRecord> records;
    SearchRecord record;
    for (int error = dos_.FindFirst(pattern, attribute, record, detail); error == 0;
         error = dos_.FindNext(record)) {
      records[record.name] = record;
    }
    return records;
  }

  TempDir tree_;
  Dos dos_ = DosOver(tree_);
};

// A wildcard search reads each entry's details as it returns it; they must be
// what a search for that one name gives.
TEST_F(SearchDetailTest, WildcardSearch_EachRecordMatchesTheSearchForItsName) {
  const auto records = Records("top\\*.*", attr::kAnyFile, SearchDetail::kFull);
  ASSERT_EQ(records.size(), 8u);  // ".", "..", six entries
  for (const auto& [name, record] : records) {
    if (name == "." || name == "..") continue;
    const SearchRecord alone = Found(dos_, "top\\" + name);
    EXPECT_EQ(record.attribute, alone.attribute) << name;
    EXPECT_EQ(record.size, alone.size) << name;
    EXPECT_EQ(record.time, alone.time) << name;
    EXPECT_EQ(record.date, alone.date) << name;
    EXPECT_EQ(record.is_link, alone.is_link) << name;
    EXPECT_EQ(record.id, alone.id) << name;
  }
  EXPECT_EQ(records.at("FIVE.PIC").size, 5u);
  EXPECT_EQ(records.at("LOCKED.PIC").attribute, attr::kArchive | attr::kReadOnly);
  EXPECT_EQ(records.at("ALONGN~1.TXT").size, 7u);
  EXPECT_EQ(records.at(".").id, dos_.Identify("top"));
  EXPECT_EQ(records.at("..").id, dos_.Identify("."));
  EXPECT_NE(records.at(".").date, 0u);
}

TEST_F(SearchDetailTest, NamesAndKinds_FilesWithoutHostDetailsDirectoriesInFull) {
  const auto full = Records("top\\*.*", attr::kAnyFile, SearchDetail::kFull);
  const auto kinds = Records("top\\*.*", attr::kAnyFile, SearchDetail::kNamesAndKinds);
  ASSERT_EQ(kinds.size(), full.size());
  struct Case {
    std::string name;
    std::uint8_t attribute;
    bool in_full;  // a subdirectory: every field as a full search gives it
  };
  const Case cases[] = {
      {"FIVE.PIC", attr::kArchive, false},
      {"LOCKED.PIC", attr::kArchive, false},  // read-only is never read for a file
      {"DOTFIL~1", attr::kArchive | attr::kHidden, false},
      {"ALONGN~1.TXT", attr::kArchive, false},
      {".", attr::kDirectory, false},
      {"..", attr::kDirectory, false},
      {"CHILD", attr::kDirectory, true},
      {"LINKED", attr::kDirectory, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(kinds.count(c.name), 1u) << c.name;
    const SearchRecord& got = kinds.at(c.name);
    if (c.in_full) {
      const SearchRecord& want = full.at(c.name);
      EXPECT_EQ(got.attribute, want.attribute) << c.name;
      EXPECT_EQ(got.time, want.time) << c.name;
      EXPECT_EQ(got.date, want.date) << c.name;
      EXPECT_EQ(got.id, want.id) << c.name;
      EXPECT_EQ(got.is_link, want.is_link) << c.name;
      EXPECT_NE(got.id, FileId{}) << c.name;
    } else {
      EXPECT_EQ(got.attribute, c.attribute) << c.name;
      EXPECT_EQ(got.size, 0u) << c.name;
      EXPECT_EQ(got.time, 0u) << c.name;
      EXPECT_EQ(got.date, 0u) << c.name;
      EXPECT_EQ(got.id, FileId{}) << c.name;
    }
  }
  EXPECT_TRUE(kinds.at("LINKED").is_link);
  EXPECT_EQ(kinds.at("LINKED").id, kinds.at("CHILD").id);
}

TEST_F(SearchDetailTest, NamesAndKinds_NameWithoutWildcardsIsFoundInFull) {
  SearchRecord record;
  ASSERT_EQ(dos_.FindFirst("top\\five.pic", 0, record, SearchDetail::kNamesAndKinds), 0);
  EXPECT_EQ(record.size, 5u);
  EXPECT_NE(record.date, 0u);
}

// Changes that keep the number of entries (a rename, a file replaced by a
// directory of the same name) show in the next search, however soon.
TEST_F(SearchDetailTest, EntriesChangedButNotCounted_ShowInTheNextSearch) {
  EXPECT_EQ(Listing(dos_, "top\\*.PIC", 0), (Names{"FIVE.PIC", "LOCKED.PIC"}));
  std::filesystem::rename(tree_ / "top/five.pic", tree_ / "top/six.pic");
  EXPECT_EQ(Listing(dos_, "top\\*.PIC", 0), (Names{"LOCKED.PIC", "SIX.PIC"}));

  EXPECT_EQ(Found(dos_, "top\\six.pic").attribute, attr::kArchive);
  std::filesystem::remove(tree_ / "top/six.pic");
  tree_.Dir("top/six.pic");
  EXPECT_EQ(Found(dos_, "top\\six.pic").attribute, attr::kDirectory);
  EXPECT_EQ(Listing(dos_, "top\\*.PIC", 0), (Names{"LOCKED.PIC"}));
}

// A file's size is read when its entry is returned, also when the listing
// was kept from an earlier search in a directory that is still changing.
TEST_F(SearchDetailTest, FileRewrittenBeforeTheSearch_ShowsItsNewSize) {
  EXPECT_EQ(Found(dos_, "top\\*.PIC").size, 5u);
  tree_.File("top/extra.pic", "e");  // the directory changes, so it is read again
  tree_.File("top/five.pic", "1234567890");
  const auto records = Records("top\\*.PIC", 0, SearchDetail::kFull);
  EXPECT_EQ(records.at("FIVE.PIC").size, 10u);
  EXPECT_EQ(records.at("EXTRA.PIC").size, 1u);
}

TEST_F(SearchDetailTest, ChangeDirectory_IntoADirectoryGoneSinceItWasListed_Fails) {
  EXPECT_EQ(Listing(dos_, "top\\C*.*", attr::kDirectory), Names{"CHILD"});
  std::filesystem::remove_all(tree_ / "top/child");
  EXPECT_EQ(dos_.ChangeDirectory("top\\child"), error::kPathNotFound);
  EXPECT_EQ(dos_.ChangeDirectory("top"), 0);
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "TOP");
}

// The current directory is kept as a chain of its directories: a deep one,
// entered one step at a time, reads back whole and walks back up.
TEST_F(SearchDetailTest, DeepCurrentDirectory_ReadsBackAndWalksUp) {
  constexpr int kDepth = 60;
  std::string relative = "deep";
  for (int i = 0; i < kDepth; ++i) relative += "/level" + std::to_string(i);
  tree_.Dir(relative);
  ASSERT_EQ(dos_.ChangeDirectory("\\deep"), 0);
  std::string expected = "DEEP";
  for (int i = 0; i < kDepth; ++i) {
    const std::string name = "LEVEL" + std::to_string(i);
    ASSERT_EQ(dos_.ChangeDirectory(name), 0) << name;
    expected += "\\" + name;
  }
  EXPECT_EQ(dos_.CurrentDirectory(0).value, expected);
  EXPECT_EQ(dos_.HostPath(".").value_or(""), (tree_ / relative).string());
  for (int i = 0; i < kDepth; ++i) ASSERT_EQ(dos_.ChangeDirectory(".."), 0);
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "DEEP");
  EXPECT_EQ(dos_.ChangeDirectory("..\\.."), error::kPathNotFound);  // not above the root
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "DEEP");
}

}  // namespace
}  // namespace pc::testing
