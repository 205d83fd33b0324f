/*
 * Checks how a disk file list is built from a typed mask. DotBeginsExtension decides whether a
 * leading dot starts an extension. CompleteMask turns a mask into a full search path from
 * viewer.path_name. BuildDiskFileList runs the search, fills disk_file_list, disk_file_count and
 * disk_list_pending, and writes its result lines to the screen. Each DiskFileListTest starts a vga
 * viewer on the emulated C: drive with StartOn and writes the files the search should find.
 */
#include "viewer/store/disk_file_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/store/store_fixture.h"

namespace zorivan {
namespace {

using testing::StoreTest;

TEST(DotBeginsExtension, LeadingDot_ByTable) {
  struct Case {
    const char* mask;
    bool extension;
  };
  // By this table, a mask begins an extension when it starts with a dot, is not "." or "..", and
  // holds no "\\" or "/". So "..pic" qualifies, but "..\\" does not.
  const Case cases[] = {
      {".cmp", true},     {".pic", true},      {".*", true},        {"..pic", true},
      {".", false},       {"..", false},       {".\\a", false},     {"./a", false},
      {"..\\plots\\a.pic", false},  {"../plots/*.pic", false},  {"..\\", false},
      {"a.pic", false},   {"", false},         {"*.cmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DotBeginsExtension(c.mask), c.extension) << c.mask;
}

class DiskFileListTest : public StoreTest {};

TEST_F(DiskFileListTest, CompleteMask_ByTable) {
  Viewer& viewer = StartOn("vga");
  struct Case {
    const char* path_name;
    const char* mask;
    const char* completed;
  };
  // Trace of the rules. A mask that begins an extension gets "*" in front (".cmp" becomes
  // "*.cmp"). A mask with a colon is kept as typed. Any other mask is appended to path_name, even
  // one starting with "\\", which gives two backslashes in a row. ".pic" is added only when no dot
  // appears anywhere, path_name included, so "C:\\MY.DIR\\" plus "PIC1" gets none, and an empty
  // mask gives "C:\\.pic".
  const Case cases[] = {
      {"C:\\PICS\\", ".cmp", "C:\\PICS\\*.cmp"},
      {"C:\\PICS\\", "PIC1", "C:\\PICS\\PIC1.pic"},
      {"C:\\PICS\\", "A:*.*", "A:*.*"},
      {"C:\\PICS\\", "SUB\\*.pic", "C:\\PICS\\SUB\\*.pic"},
      {"C:\\PICS\\", "\\X\\*.pic", "C:\\PICS\\\\X\\*.pic"},
      {"C:\\PICS\\", "..\\plots\\a.pic", "C:\\PICS\\..\\plots\\a.pic"},
      {"C:\\PICS\\", "../plots/*.pic", "C:\\PICS\\../plots/*.pic"},
      {"C:\\PICS\\", ".\\a", "C:\\PICS\\.\\a"},
      {"C:\\PICS\\", "..", "C:\\PICS\\.."},
      {"C:\\MY.DIR\\", "PIC1", "C:\\MY.DIR\\PIC1"},
      {"C:\\", "", "C:\\.pic"},
  };
  for (const Case& c : cases) {
    viewer.path_name = c.path_name;
    EXPECT_EQ(CompleteMask(viewer, c.mask), c.completed) << c.mask;
  }
}

TEST_F(DiskFileListTest, CompleteMask_CutAt255) {
  Viewer& viewer = StartOn("vga");
  // path_name is 3 + 250 + 1 = 254 characters. Appending "PIC1.pic" would make 262, and the result
  // is cut to 255.
  viewer.path_name = "C:\\" + std::string(250, 'D') + "\\";
  EXPECT_EQ(CompleteMask(viewer, "PIC1").size(), 255u);
}

TEST_F(DiskFileListTest, ExtensionMask_FullNamesInNameOrder) {
  Viewer& viewer = StartOn("vga");
  WriteFile("PICS/PIC2.CMP", "x");
  WriteFile("PICS/PIC1.CMP", "x");
  WriteFile("PICS/A.PIC", "x");
  viewer.path_name = "C:\\PICS\\";

  // ".cmp" searches *.cmp under C:\\PICS\\, so A.PIC is left out. The entries come back with their
  // full path, in name order whatever order they were written in, and success clears
  // disk_list_pending.
  BuildDiskFileList(viewer, ".cmp", 0);

  ASSERT_EQ(viewer.disk_file_count, 2);
  EXPECT_EQ(viewer.disk_file_list[0], "C:\\PICS\\PIC1.CMP");
  EXPECT_EQ(viewer.disk_file_list[1], "C:\\PICS\\PIC2.CMP");
  EXPECT_FALSE(viewer.disk_list_pending);
}

TEST_F(DiskFileListTest, MaskWithoutColon_EntriesCarryPathNameAndSubdirectory) {
  Viewer& viewer = StartOn("vga");
  WriteFile("PICS/SUB/B.PIC", "x");
  viewer.path_name = "C:\\PICS\\";
  BuildDiskFileList(viewer, "SUB\\*.pic", 0);
  ASSERT_EQ(viewer.disk_file_count, 1);
  EXPECT_EQ(viewer.disk_file_list[0], "C:\\PICS\\SUB\\B.PIC");
}

TEST_F(DiskFileListTest, DriveMask_SearchedAsTyped) {
  Viewer& viewer = StartOn("vga");
  WriteFile("ROOT.PIC", "x");
  viewer.path_name = "C:\\ELSEWHERE\\";
  // A drive mask is not joined to path_name. "C:*.*" searches the drive's current directory, the
  // root here, and each entry keeps the "C:" prefix as typed.
  BuildDiskFileList(viewer, "C:*.*", 0);
  ASSERT_EQ(viewer.disk_file_count, 1);
  EXPECT_EQ(viewer.disk_file_list[0], "C:ROOT.PIC");
}

TEST_F(DiskFileListTest, HiddenFilesAndDirectories_NeverListed) {
  Viewer& viewer = StartOn("vga");
  WriteFile(".hidden.pic", "x");
  WriteFile("SEEN.PIC", "x");
  std::filesystem::create_directory(root_ / "DIR.PIC");
  // Neither .hidden.pic nor the directory DIR.PIC is listed by "*.*"; only SEEN.PIC is.
  BuildDiskFileList(viewer, "*.*", 0);
  ASSERT_EQ(viewer.disk_file_count, 1);
  EXPECT_EQ(viewer.disk_file_list[0], "C:\\SEEN.PIC");
}

TEST_F(DiskFileListTest, NoMatch_NoFilesFoundAndPendingKept) {
  Viewer& viewer = StartOn("vga");
  BuildDiskFileList(viewer, "*.cmp", 0);
  EXPECT_EQ(viewer.disk_file_count, 0);
  // A failed search leaves disk_list_pending as it was: true on a fresh viewer, and false after
  // the successful *.pic search, which the NODIR search then leaves alone.
  EXPECT_TRUE(viewer.disk_list_pending);
  EXPECT_EQ(RowsReading("No files found"), 1);

  WriteFile("A.PIC", "x");
  BuildDiskFileList(viewer, "*.pic", 0);
  BuildDiskFileList(viewer, "NODIR\\*.pic", 0);  // a missing directory finds nothing
  EXPECT_EQ(viewer.disk_file_count, 0);
  EXPECT_FALSE(viewer.disk_list_pending);
  EXPECT_EQ(RowsReading("No files found"), 2);
}

TEST_F(DiskFileListTest, LongHostName_FoundWholeWhenItsCutFormMatchesNothing) {
  struct Case {
    std::vector<std::string> files;  // host names in the directory
    const char* mask;
    std::vector<std::string> entries;  // empty: "No files found"
  };
  const Case cases[] = {
      // The name part is cut to "longfile": no such file, so the name typed
      // is looked up whole and lists that file under its 8.3 alias.
      {{"longfilename.pic"}, "longfilename.pic", {"C:\\LONGFI~1.PIC"}},
      {{"longfilename.pic"}, "LongFileName.PIC", {"C:\\LONGFI~1.PIC"}},
      {{"longfilename.pic"}, "longfilename", {"C:\\LONGFI~1.PIC"}},  // .pic appended
      {{"plots/longfilename.pic"}, "plots\\longfilename.pic", {"C:\\plots\\LONGFI~1.PIC"}},
      // The cut form matches a file of its own: that file wins.
      {{"longfilename.pic", "longfile.pic"}, "longfilename.pic", {"C:\\LONGFILE.PIC"}},
      // Wildcards are never looked up whole; nor is a name that was not cut.
      {{"longfilename.pic"}, "longfilen*.pic", {}},
      {{"longfilename.pic"}, "nosuchname.pic", {}},
      {{"a.pic"}, "b.pic", {}},
      // A directory of the long name is no file.
      {{"longdirectory.pic/x"}, "longdirectory.pic", {}},
  };
  for (const Case& c : cases) {
    // Each case wipes root_ and starts a new viewer, so the files of one case never show in the
    // next.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    Viewer& viewer = StartOn("vga");
    for (const std::string& file : c.files) WriteFile(file, "x");
    BuildDiskFileList(viewer, c.mask, 0);
    // Only the first disk_file_count entries belong to this search.
    std::vector<std::string> entries(viewer.disk_file_list.begin(),
                                     viewer.disk_file_list.begin() + viewer.disk_file_count);
    EXPECT_EQ(entries, c.entries) << c.mask;
    EXPECT_EQ(RowsReading("No files found"), c.entries.empty() ? 1 : 0) << c.mask;
  }
}

TEST_F(DiskFileListTest, ShorterRebuild_CountShrinksOldEntriesStay) {
  Viewer& viewer = StartOn("vga");
  for (int i = 1; i <= 8; ++i) WriteFile("F" + std::to_string(i) + ".PIC", "x");
  BuildDiskFileList(viewer, "*.pic", 0);
  ASSERT_EQ(viewer.disk_file_count, 8);
  // One match sets the count to 1 without clearing the list. Entry 7 still holds F8.PIC from the
  // first build, so entries are read only up to disk_file_count.
  BuildDiskFileList(viewer, "F1.PIC", 0);
  EXPECT_EQ(viewer.disk_file_count, 1);
  EXPECT_EQ(viewer.disk_file_list[7], "C:\\F8.PIC");
}

TEST_F(DiskFileListTest, Over600Matches_First600KeptAndTold) {
  Viewer& viewer = StartOn("vga");
  for (int i = 1; i <= 601; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.PIC", i);
    WriteFile(name, "");
  }
  // 601 files, F0001 to F0601: the list stops at F0600, the limit is told once, and the search
  // still counts as done.
  BuildDiskFileList(viewer, "*.pic", 0);
  EXPECT_EQ(viewer.disk_file_count, 600);
  EXPECT_EQ(viewer.disk_file_list[599], "C:\\F0600.PIC");
  EXPECT_FALSE(viewer.disk_list_pending);
  EXPECT_EQ(RowsReading("Max of 600 files are allowed."), 1);
}

TEST_F(DiskFileListTest, Exactly600Matches_NoMessage) {
  Viewer& viewer = StartOn("vga");
  for (int i = 1; i <= 600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.PIC", i);
    WriteFile(name, "");
  }
  // With exactly 600 files there is no message, so the limit includes 600.
  BuildDiskFileList(viewer, "*.pic", 0);
  EXPECT_EQ(viewer.disk_file_count, 600);
  EXPECT_EQ(RowsReading("Max of 600 files are allowed."), 0);
}

TEST_F(DiskFileListTest, Build_EmptyLineThenResultLine) {
  Viewer& viewer = StartOn("vga");
  viewer.console.GotoXY(1, 1);
  // From row 1, a failed search leaves row 1 empty, writes its result on row 2 and leaves the
  // cursor on row 3. A successful one writes two empty lines and no result line, moving the cursor
  // from 3 to 5.
  BuildDiskFileList(viewer, "*.pic", 0);
  // Row 1 empty, "No files found" on row 2, the cursor below it.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "No files found");
  EXPECT_EQ(viewer.console.WhereY(), 3);

  WriteFile("A.PIC", "x");
  BuildDiskFileList(viewer, "*.pic", 0);
  // Two empty lines around a successful search.
  EXPECT_EQ(viewer.console.WhereY(), 5);
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "");
}

}  // namespace
}  // namespace zorivan
