/*
 * Checks FindFirst and FindNext, and the Listing and Found helpers built on them, over temporary
 * host trees. It covers which entries each attribute and pattern admits, the short names and
 * aliases that host names get, the fields of a search record, and the error codes. A SearchRecord
 * carries its own place in the search, and host changes show in the next search.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

using Names = std::vector<std::string>;

class FindTest : public ::testing::Test {
 protected:
  // The tree mixes short and long names, a name without an extension, a dot-file and a
  // subdirectory holding one file.
  FindTest() {
    tree_.File("b.pic", "bb");
    tree_.File("A.PIC", "a");
    tree_.File("longfilename.pic", "long");
    tree_.File("readme");
    tree_.File(".hidden");
    tree_.Dir("sub");
    tree_.File("sub/inner.pic");
  }
  TempDir tree_;
  Dos dos_ = DosOver(tree_);
};

TEST_F(FindTest, SearchAttribute_Table_FiltersAsDos) {
  // Attribute 0 lists plain files only. kDirectory brings in SUB and kHidden brings in the
  // dot-file under its alias, while the read-only and archive bits add nothing.
  const std::pair<std::uint8_t, Names> cases[] = {
      {0, {"A.PIC", "B.PIC", "LONGFI~1.PIC", "README"}},
      {attr::kReadOnly | attr::kArchive, {"A.PIC", "B.PIC", "LONGFI~1.PIC", "README"}},
      {attr::kDirectory, {"A.PIC", "B.PIC", "LONGFI~1.PIC", "README", "SUB"}},
      {attr::kHidden, {"A.PIC", "B.PIC", "HIDDEN~1", "LONGFI~1.PIC", "README"}},
      {attr::kAnyFile, {"A.PIC", "B.PIC", "HIDDEN~1", "LONGFI~1.PIC", "README", "SUB"}},
  };
  for (const auto& [attribute, expected] : cases) {
    EXPECT_EQ(Listing(dos_, "*.*", attribute), expected) << int{attribute};
  }
}

TEST_F(FindTest, Patterns_Table_MatchTheShortNames) {
  // '*' and '*.' match only names without an extension. An extension pattern longer than three
  // characters is cut to three, and a subdirectory search lists its '.' and '..' entries.
  const std::pair<const char*, Names> cases[] = {
      {"*.pic", {"A.PIC", "B.PIC", "LONGFI~1.PIC"}},
      {"*", {"README", "SUB"}},
      {"*.", {"README", "SUB"}},
      {"?.PIC", {"A.PIC", "B.PIC"}},
      {"LONG*.*", {"LONGFI~1.PIC"}},
      {"*.PICTURE", {"A.PIC", "B.PIC", "LONGFI~1.PIC"}},
      {"C:\\*.PIC", {"A.PIC", "B.PIC", "LONGFI~1.PIC"}},
      {"sub\\*.*", {".", "..", "INNER.PIC"}},
      {"sub/", {}},
  };
  for (const auto& [pattern, expected] : cases) {
    EXPECT_EQ(Listing(dos_, pattern, attr::kDirectory), expected) << pattern;
  }
}

TEST_F(FindTest, DotEntries_OnlyInSubdirectoriesWhenDirectoriesAreAsked) {
  EXPECT_EQ(Listing(dos_, "sub\\*.*", 0), Names{"INNER.PIC"});
  EXPECT_EQ(Listing(dos_, "sub\\.", attr::kDirectory), Names{"."});
  EXPECT_EQ(Listing(dos_, "sub\\..", attr::kDirectory), Names{".."});
  SearchRecord record;
  // The root has no '.' or '..' entry, so both searches find nothing.
  EXPECT_EQ(dos_.FindFirst("\\.", attr::kDirectory, record), error::kNoMoreFiles);
  EXPECT_EQ(dos_.FindFirst("..", attr::kDirectory, record), error::kNoMoreFiles);
  const SearchRecord dot = Found(dos_, "sub\\.");
  EXPECT_EQ(dot.attribute & attr::kDirectory, attr::kDirectory);
  EXPECT_EQ(dot.id, Found(dos_, "SUB").id);
}

TEST_F(FindTest, ErrorCodes_Table) {
  // A name that matches nothing gives kNoMoreFiles. A directory part that is missing, wildcarded,
  // a file, on another drive or above the root gives kPathNotFound. Either way the record has
  // nothing left for FindNext.
  const std::pair<const char*, int> cases[] = {
      {".cmp", error::kNoMoreFiles},
      {"*.cmp", error::kNoMoreFiles},
      {"missing.pic", error::kNoMoreFiles},
      {"nodir\\*.*", error::kPathNotFound},
      {"s*\\*.*", error::kPathNotFound},
      {"readme\\*.*", error::kPathNotFound},
      {"E:\\*.*", error::kPathNotFound},
      {"1:\\*.*", error::kPathNotFound},
      {"..\\*.*", error::kPathNotFound},
      {"", error::kNoMoreFiles},
  };
  for (const auto& [pattern, expected] : cases) {
    SearchRecord record;
    EXPECT_EQ(dos_.FindFirst(pattern, attr::kAnyFile, record), expected) << pattern;
    EXPECT_EQ(dos_.FindNext(record), error::kNoMoreFiles) << pattern;
  }
}

TEST_F(FindTest, VolumeLabelOnly_FindsNothing) {
  SearchRecord record;
  EXPECT_EQ(dos_.FindFirst("*.*", attr::kVolume, record), error::kNoMoreFiles);
  EXPECT_EQ(dos_.FindFirst("*.*", attr::kVolume | attr::kArchive, record), error::kNoMoreFiles);
  // A bad directory is still reported even when only the volume label is asked for.
  EXPECT_EQ(dos_.FindFirst("nodir\\*.*", attr::kVolume, record), error::kPathNotFound);
}

TEST_F(FindTest, CopiedRecord_ContinuesOnItsOwn) {
  SearchRecord first;
  ASSERT_EQ(dos_.FindFirst("*.PIC", 0, first), 0);
  EXPECT_EQ(first.name, "A.PIC");
  // The copy takes the search state with it, so it resumes at B.PIC while the original has moved
  // past it.
  SearchRecord copy = first;
  ASSERT_EQ(dos_.FindNext(first), 0);
  ASSERT_EQ(dos_.FindNext(first), 0);
  EXPECT_EQ(first.name, "LONGFI~1.PIC");
  ASSERT_EQ(dos_.FindNext(copy), 0);
  EXPECT_EQ(copy.name, "B.PIC");
  EXPECT_EQ(dos_.FindNext(first), error::kNoMoreFiles);
  SearchRecord never_started;
  EXPECT_EQ(dos_.FindNext(never_started), error::kNoMoreFiles);
}

TEST_F(FindTest, Record_CarriesSizeAttributeTimeAndDate) {
  tm local{};
  local.tm_year = 1994 - 1900;
  local.tm_mon = 6 - 1;
  local.tm_mday = 17;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree_ / "b.pic").c_str(), times, 0), 0);
  tree_.Mode("readme", 0444);

  const SearchRecord b = Found(dos_, "B.PIC");
  EXPECT_EQ(b.size, 2u);
  EXPECT_EQ(b.attribute, attr::kArchive);
  // Hours sit in bits 11 and up, minutes in bits 5 and up, and seconds halved in the low bits, so
  // 31 seconds are stored as 15.
  EXPECT_EQ(b.time, (13 << 11) | (45 << 5) | 15);
  // The year counts from 1980 in bits 9 and up, giving 14 << 9, then month 6 << 5, then day 17.
  EXPECT_EQ(b.date, ((1994 - 1980) << 9) | (6 << 5) | 17);
  EXPECT_FALSE(b.is_link);
  EXPECT_EQ(Found(dos_, "README").attribute, attr::kArchive | attr::kReadOnly);
  EXPECT_EQ(Found(dos_, ".hidden").attribute, attr::kArchive | attr::kHidden);
  EXPECT_EQ(Found(dos_, "SUB").attribute, attr::kDirectory);
  EXPECT_EQ(Found(dos_, "SUB").size, 0u);
}

TEST_F(FindTest, NameWithoutWildcards_FindsByShortOrHostName) {
  EXPECT_EQ(Found(dos_, "longfilename.pic").name, "LONGFI~1.PIC");
  EXPECT_EQ(Found(dos_, "LONGFILENAME.PIC").name, "LONGFI~1.PIC");
  // A name is found by its host spelling in either case or by its alias.
  EXPECT_EQ(Found(dos_, "longfi~1.pic").name, "LONGFI~1.PIC");
  EXPECT_EQ(Found(dos_, "sub\\INNER.pic").size, 0u);
  SearchRecord record;
  // A hidden file is found by name only when hidden files are asked for.
  EXPECT_EQ(dos_.FindFirst(".hidden", 0, record), error::kNoMoreFiles);
  EXPECT_EQ(dos_.FindFirst("sub", 0, record), error::kNoMoreFiles);
}

// Host names past ASCII show in their code page 437 form, and a name with a
// backslash (a separator to DOS) under an alias; each is found and opened
// by the name it shows as, and by the name a user types.
TEST(FindNamesTest, NamesPastAsciiAndWithBackslash_ListedAndOpenedByTheirDosNames) {
  TempDir tree;
  tree.File("\xc3\xbc" "ber.pic", "u");
  tree.File("a\\b.pic", "ab");
  tree.File("\xe6\x97\xa5.pic", "sun");
  Dos dos = DosOver(tree);
  // Aliases replace what DOS cannot store with '_', and the listing follows stored-name order.
  EXPECT_EQ(Listing(dos, "*.*", 0), (Names{"A_B~1.PIC", "_~1.PIC", "\x81" "BER.PIC"}));
  // Each name, typed as listed, in lower case or as a pattern, must match exactly one entry.
  for (const char* name : {"\x81" "BER.PIC", "\x81" "ber.pic", "A_B~1.PIC", "_~1.PIC", "\x81*.PIC"}) {
    EXPECT_EQ(Listing(dos, name, 0).size(), 1u) << name;
  }
  for (const char* name : {"\x81" "ber.pic", "A_B~1.PIC", "_~1.PIC"}) {
    EXPECT_TRUE(dos.Open(name).ok()) << name;
  }
}

TEST_F(FindTest, Aliases_AreStableAcrossListingsAndDosObjects) {
  tree_.File("Another Long Name.pic");
  tree_.File("another long name.pic");
  tree_.File("x+y.pic");
  const Names first = Listing(dos_, "*.*", attr::kAnyFile);
  EXPECT_EQ(Listing(dos_, "*.*", attr::kAnyFile), first);
  Dos other = DosOver(tree_);
  EXPECT_EQ(Listing(other, "*.*", attr::kAnyFile), first);
  // The two names that differ only in case get ~1 and ~2, with the upper-case spelling first, and
  // '+' becomes '_'.
  EXPECT_EQ(Found(dos_, "Another Long Name.pic").name, "ANOTHE~1.PIC");
  EXPECT_EQ(Found(dos_, "another long name.pic").name, "ANOTHE~2.PIC");
  EXPECT_EQ(Found(dos_, "x+y.pic").name, "X_Y~1.PIC");
}

TEST_F(FindTest, NamesDifferingInCase_DeleteTakesTheOneShownUnderTheName) {
  tree_.File("sub/TRAZ.TRZ", "upper");
  tree_.File("sub/traz.trz", "lower!");
  // TRAZ.TRZ keeps its own name, so traz.trz, whose short form would clash with it, gets the
  // alias. A lookup of the plain name in either case finds the upper-case file.
  EXPECT_EQ(Listing(dos_, "sub\\TRAZ*.*", 0), (Names{"TRAZ.TRZ", "TRAZ~1.TRZ"}));
  EXPECT_EQ(Found(dos_, "sub\\traz.trz").size, 5u);
  EXPECT_EQ(Found(dos_, "sub\\traz~1.trz").size, 6u);

  // Delete takes the entry shown as TRAZ.TRZ. After that the lower-case file no longer clashes and
  // is listed as TRAZ.TRZ itself.
  EXPECT_EQ(dos_.Delete("sub\\Traz.trz"), 0);
  EXPECT_FALSE(tree_.Exists("sub/TRAZ.TRZ"));
  EXPECT_TRUE(tree_.Exists("sub/traz.trz"));
  EXPECT_EQ(Listing(dos_, "sub\\TRAZ*.*", 0), Names{"TRAZ.TRZ"});
  EXPECT_EQ(Found(dos_, "sub\\traz.trz").size, 6u);
}

TEST_F(FindTest, HostChanges_ShowInTheNextSearch) {
  // No listing is kept past a host change, so files added or removed show in the next search.
  EXPECT_EQ(Listing(dos_, "N*.*", 0), Names{});
  tree_.File("new.pic", "123");
  EXPECT_EQ(Listing(dos_, "N*.*", 0), Names{"NEW.PIC"});
  std::filesystem::remove(tree_ / "new.pic");
  EXPECT_EQ(Listing(dos_, "N*.*", 0), Names{});
}

TEST_F(FindTest, ShortHostNameInSeveralCases_ShowsUpperCase) {
  tree_.File("sub/MiXeD.Pic");
  EXPECT_EQ(Listing(dos_, "sub\\M*.*", 0), Names{"MIXED.PIC"});
}

// The fields of an 8.3 name as a directory stores them, blank-padded: DOS
// lists in this order ("A.B" before "A-B", since the name field is "A").
std::string StoredForm(const std::string& name) {
  // "A.B" becomes "A" padded to 8 plus "B  ", while "A-B" is padded to 11. A blank sorts before
  // '-', so A.B comes first.
  const std::size_t dot = name.find('.');
  std::string stored = name.substr(0, dot);
  stored.resize(8, ' ');
  stored += dot == std::string::npos ? std::string() : name.substr(dot + 1);
  stored.resize(11, ' ');
  return stored;
}

// Small directories are scanned and sorted step by step, large ones sorted
// and searched by halves: both must list in stored-name order, tell names
// equal but for case apart, and find every name they list.
TEST_F(FindTest, DirectoriesOfEverySize_ListInNameOrderAndFindEachName) {
  for (const int count : {3, 31, 32, 33, 200}) {
    SCOPED_TRACE(count);
    const std::string dir = "size" + std::to_string(count);
    // Made in an order unlike the name order; the twins and the names whose
    // stored order differs from their spelt order sit among them.
    for (int i = count - 1; i >= 0; --i) tree_.File(dir + "/f" + std::to_string(i * 7 % count) + ".pic");
    tree_.File(dir + "/TWIN.PIC");
    tree_.File(dir + "/twin.pic");
    tree_.File(dir + "/twin");
    tree_.File(dir + "/twin.txt");
    tree_.File(dir + "/a-b");
    tree_.File(dir + "/a.b");
    tree_.File(dir + "/a long name.txt");
    Names listed = Listing(dos_, dir + "\\*.*", 0);
    // Seven files join the count: the clashing TWIN.PIC and twin.pic, and five names that do not
    // clash.
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(count) + 7);
    Names expected = listed;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return StoredForm(a) < StoredForm(b);
    });
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "TWIN.PIC"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "TWIN~1.PIC"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "ALONGN~1.TXT"), 1);
    for (const std::string& name : listed) {
      EXPECT_EQ(Found(dos_, dir + "\\" + name).name, name);
    }
    EXPECT_EQ(Found(dos_, dir + "\\a long name.txt").name, "ALONGN~1.TXT");
    SearchRecord record;
    // Numbers run only to count - 1, so this file does not exist and the lookup must miss.
    EXPECT_EQ(dos_.FindFirst(dir + "\\F" + std::to_string(count) + ".PIC", 0, record),
              error::kNoMoreFiles);
  }
}

}  // namespace
}  // namespace pc::testing
