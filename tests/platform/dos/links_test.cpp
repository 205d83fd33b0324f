/*
 * Checks how Dos treats host symbolic links: one to a file, one to a directory, one to nothing,
 * and one that loops back to its own directory. Links are found with the target's attribute, size
 * and id and flagged is_link, while Delete removes only the link.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

class LinksTest : public ::testing::Test {
 protected:
  LinksTest() {
    tree_.File("real/plot.pic", "picture");
    tree_.Link("real/plot.pic", "fileln.pic");
    tree_.Link("real", "dirln");
    tree_.Link("nowhere", "broken");
    tree_.Link(".", "real/loop");  // a link back to its own directory
  }
  TempDir tree_;
  Dos dos_ = DosOver(tree_);
};

TEST_F(LinksTest, LinkToFile_ReadsAsThatFile) {
  const SearchRecord record = Found(dos_, "FILELN.PIC");
  EXPECT_TRUE(record.is_link);
  EXPECT_EQ(record.attribute, attr::kArchive);
  EXPECT_EQ(record.size, 7u);
  // The id is the target's, so both names lead to one file.
  EXPECT_EQ(record.id, Found(dos_, "real\\plot.pic").id);
  const DosResult<FileHandle> opened = dos_.Open("fileln.pic");
  ASSERT_TRUE(opened.ok());
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(dos_.Read(opened.value, buffer).value, 7u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 7), "picture");
}

TEST_F(LinksTest, LinkToDirectory_IsListedAsADirectoryMarkedAsLink) {
  const SearchRecord link = Found(dos_, "DIRLN");
  EXPECT_TRUE(link.is_link);
  EXPECT_EQ(link.attribute, attr::kDirectory);
  const SearchRecord real = Found(dos_, "REAL");
  EXPECT_FALSE(real.is_link);
  EXPECT_EQ(link.id, real.id);  // the loop guard sees one directory
  // The broken link is listed as a file, and the directory link appears only when directories are
  // asked for.
  EXPECT_EQ(Listing(dos_, "*.*", 0), (std::vector<std::string>{"BROKEN", "FILELN.PIC"}));
  EXPECT_EQ(Listing(dos_, "*.*", attr::kDirectory),
            (std::vector<std::string>{"BROKEN", "DIRLN", "FILELN.PIC", "REAL"}));
}

TEST_F(LinksTest, LinkToDirectory_CanBeEnteredAndLeft) {
  ASSERT_EQ(dos_.ChangeDirectory("dirln"), 0);
  // The current directory is reported by the name it was entered under, and as empty at the root.
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "DIRLN");
  EXPECT_TRUE(dos_.Open("plot.pic").ok());
  ASSERT_EQ(dos_.ChangeDirectory(".."), 0);
  EXPECT_EQ(dos_.CurrentDirectory(0).value, "");
  // The looping link can be followed again and again.
  EXPECT_TRUE(dos_.Open("dirln\\loop\\loop\\plot.pic").ok());
  EXPECT_TRUE(Found(dos_, "real\\loop").is_link);
}

TEST_F(LinksTest, BrokenLink_IsAFileThatCannotBeOpened) {
  const SearchRecord broken = Found(dos_, "BROKEN");
  EXPECT_TRUE(broken.is_link);
  EXPECT_EQ(broken.attribute, attr::kArchive);
  EXPECT_EQ(broken.size, 0u);
  // Open follows the link and finds nothing behind it.
  EXPECT_EQ(dos_.Open("broken").error, error::kFileNotFound);
}

TEST_F(LinksTest, Delete_RemovesTheLinkNotItsTarget) {
  // A link to a directory is refused like a directory, but a link to a file or to nothing is
  // itself removed.
  EXPECT_EQ(dos_.Delete("dirln"), error::kAccessDenied);
  EXPECT_TRUE(tree_.Exists("dirln"));
  EXPECT_EQ(dos_.Delete("fileln.pic"), 0);
  EXPECT_FALSE(tree_.Exists("fileln.pic"));
  EXPECT_TRUE(tree_.Exists("real/plot.pic"));
  EXPECT_EQ(dos_.Delete("broken"), 0);
  EXPECT_FALSE(tree_.Exists("broken"));
}

TEST_F(LinksTest, LinkToReadOnlyFile_IsNotDeleted) {
  tree_.Mode("real/plot.pic", 0444);
  // The read-only bit comes from the target's mode, and Delete refuses the link because of it.
  EXPECT_EQ(Found(dos_, "fileln.pic").attribute, attr::kArchive | attr::kReadOnly);
  EXPECT_EQ(dos_.Delete("fileln.pic"), error::kAccessDenied);
  EXPECT_TRUE(tree_.Exists("fileln.pic"));
}

}  // namespace
}  // namespace pc::testing
