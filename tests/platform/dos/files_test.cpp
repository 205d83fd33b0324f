/*
 * Checks the Dos file handle calls and Delete against a fresh temporary host tree, and how host
 * refusals and odd DOS paths turn into DOS error codes. Each test calls dos_ with DOS paths, then
 * checks the results or the host tree itself. The last test checks the errno table on its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/listing.h"
#include "platform/runtime/runtime.h"
#include "support/unprivileged.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    tree_.File("data.bin", "0123456789");
    tree_.File("locked.pic", "keep me");
    tree_.Mode("locked.pic", 0444);
    tree_.Dir("sub");
    tree_.File("sub/a.pic", "a");
  }
  TempDir tree_;
  // Members are built before the constructor body runs, so dos_ is made over a still empty tree
  // and must see files created after it.
  Dos dos_ = DosOver(tree_);
};

TEST_F(FilesTest, OpenReadSeekSize_ReadTheHostBytes) {
  const DosResult<FileHandle> opened = dos_.Open("data.bin");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value, Dos::kStandardHandles);
  EXPECT_EQ(dos_.FileSize(opened.value).value, 10u);
  std::vector<std::uint8_t> buffer(4);
  EXPECT_EQ(dos_.Read(opened.value, buffer).value, 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123");
  // Seeking to 8 of 10 bytes leaves 2, so the next four-byte read comes back short.
  ASSERT_EQ(dos_.Seek(opened.value, 8), 0);
  const DosResult<std::size_t> tail = dos_.Read(opened.value, buffer);
  EXPECT_EQ(tail.error, 0);
  EXPECT_EQ(tail.value, 2u);  // short at the end of the file, not an error
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 2), "89");
  EXPECT_EQ(dos_.Read(opened.value, buffer).value, 0u);
  EXPECT_EQ(dos_.Close(opened.value), 0);
  // A closed handle is invalid, so closing it again fails.
  EXPECT_EQ(dos_.Close(opened.value), error::kInvalidHandle);
}

TEST_F(FilesTest, ReadOnlyFile_OpensForReading) {
  // Mode 0444 does not stop opening for reading, and the upper-case name finds the lower-case host
  // file.
  const DosResult<FileHandle> opened = dos_.Open("LOCKED.PIC");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(dos_.FileSize(opened.value).value, 7u);
}

TEST_F(FilesTest, HandleTable_HoldsFifteenFiles) {
  std::vector<FileHandle> handles;
  // Handles run from 5 to 19, fifteen in all, and a sixteenth open fails with kTooManyOpenFiles.
  for (int i = 0; i < Dos::kHandleCount - Dos::kStandardHandles; ++i) {
    const DosResult<FileHandle> opened = dos_.Open("data.bin");
    ASSERT_TRUE(opened.ok()) << i;
    handles.push_back(opened.value);
  }
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(dos_.Open("data.bin").error, error::kTooManyOpenFiles);
  // Closing handle 8 frees the only slot, and the next open takes that number back.
  ASSERT_EQ(dos_.Close(handles[3]), 0);
  const DosResult<FileHandle> again = dos_.Open("sub\\a.pic");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value, handles[3]);
}

TEST_F(FilesTest, BadHandles_GiveInvalidHandle) {
  std::vector<std::uint8_t> buffer(1);
  // 0 and 4 are standard handles, 5 and 19 are in range but not open, and -1, 20 and 1000 lie
  // outside the table.
  for (FileHandle handle : {-1, 0, 4, 5, 19, 20, 1000}) {
    EXPECT_EQ(dos_.Read(handle, buffer).error, error::kInvalidHandle) << handle;
    EXPECT_EQ(dos_.FileSize(handle).error, error::kInvalidHandle) << handle;
    EXPECT_EQ(dos_.Seek(handle, 0), error::kInvalidHandle) << handle;
    EXPECT_EQ(dos_.Close(handle), error::kInvalidHandle) << handle;
  }
}

TEST_F(FilesTest, OpenErrors_Table) {
  // Directories give kAccessDenied however they are spelt. '..' at the root, another drive, a file
  // used as a directory, or a wildcard in a directory component give kPathNotFound.
  const std::pair<const char*, int> cases[] = {
      {"missing.pic", error::kFileNotFound},
      {"nodir\\a.pic", error::kPathNotFound},
      {"data.bin\\a.pic", error::kPathNotFound},
      {"sub", error::kAccessDenied},
      {"sub\\", error::kAccessDenied},
      {"sub\\..", error::kAccessDenied},
      {".", error::kAccessDenied},
      {"..", error::kPathNotFound},
      {"E:\\data.bin", error::kPathNotFound},
      {"*.bin", error::kFileNotFound},
      {"s?b\\a.pic", error::kPathNotFound},
      {"", error::kFileNotFound},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(dos_.Open(path).error, expected) << path;
  }
}

TEST_F(FilesTest, DeleteErrors_Table) {
  // Unlike Open, a wildcard name gives kPathNotFound here, and the checks after the loop show that
  // no refused delete touched the host.
  const std::pair<const char*, int> cases[] = {
      {"missing.pic", error::kFileNotFound},
      {"nodir\\a.pic", error::kPathNotFound},
      {"sub", error::kAccessDenied},
      {"locked.pic", error::kAccessDenied},
      {"E:\\data.bin", error::kPathNotFound},
      {"*.bin", error::kPathNotFound},
      {"..", error::kPathNotFound},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(dos_.Delete(path), expected) << path;
  }
  EXPECT_TRUE(tree_.Exists("locked.pic"));
  EXPECT_TRUE(tree_.Exists("sub"));
  EXPECT_TRUE(tree_.Exists("data.bin"));
}

TEST_F(FilesTest, Delete_RemovesTheFileForGood) {
  EXPECT_EQ(dos_.Delete("C:\\SUB\\A.PIC"), 0);
  EXPECT_FALSE(tree_.Exists("sub/a.pic"));
  EXPECT_EQ(dos_.Open("sub\\a.pic").error, error::kFileNotFound);
  EXPECT_EQ(dos_.Delete("sub\\a.pic"), error::kFileNotFound);
  EXPECT_EQ(Listing(dos_, "sub\\*.*", 0), std::vector<std::string>{});
}

TEST_F(FilesTest, FileMadeReadOnlyAfterListing_IsNotDeleted) {
  EXPECT_EQ(Listing(dos_, "*.BIN", 0), std::vector<std::string>{"DATA.BIN"});
  // The mode changes after a search has seen the file, so the refusal shows that Delete checks the
  // file as it is now.
  tree_.Mode("data.bin", 0400);
  EXPECT_EQ(dos_.Delete("data.bin"), error::kAccessDenied);
  EXPECT_TRUE(tree_.Exists("data.bin"));
}

TEST_F(FilesTest, Fifo_IsRefusedWithoutHanging) {
  // A blocking open for reading waits for a writer, so this expects kAccessDenied back instead of
  // a hang.
  ASSERT_EQ(mkfifo((tree_ / "pipe").c_str(), 0644), 0);
  EXPECT_EQ(dos_.Open("pipe").error, error::kAccessDenied);
  EXPECT_EQ(Found(dos_, "pipe").attribute, 0);  // neither a directory nor a regular file
}

TEST_F(FilesTest, HostPermissionRefusal_GivesAccessDenied) {
  tree_.File("secret.pic", "x");
  // Mode 0 refuses everyone but root, which ignores mode bits, hence the PassesWithoutRoot
  // wrapper.
  tree_.Mode("secret.pic", 0);
  EXPECT_TRUE(testing_support::PassesWithoutRoot(tree_.root(), [&] {
    return dos_.Open("secret.pic").error == error::kAccessDenied;
  }));
}

TEST_F(FilesTest, SearchableUnreadableDirectory_OpensNamesTypedExactly) {
  tree_.File("private/plot.pic", "p");
  // Mode 0311 allows search but not reading, so exact names open and are found, a wildcard search
  // gives kPathNotFound and a missing name gives kFileNotFound.
  tree_.Mode("private", 0311);
  EXPECT_TRUE(testing_support::PassesWithoutRoot(tree_.root(), [&] {
    SearchRecord record;
    return dos_.Open("private\\plot.pic").ok() &&
           Found(dos_, "private\\plot.pic").name == "PLOT.PIC" &&
           dos_.FindFirst("private\\*.*", attr::kAnyFile, record) == error::kPathNotFound &&
           dos_.Open("private\\other.pic").error == error::kFileNotFound;
  }));
}

TEST(OpenErrorCode, Table_MapsHostRefusals) {
  // ENOTDIR and ELOOP map to kFileNotFound, not kPathNotFound.
  const std::pair<int, int> cases[] = {
      {EACCES, error::kAccessDenied},     {EPERM, error::kAccessDenied},
      {EISDIR, error::kAccessDenied},     {ENOENT, error::kFileNotFound},
      {ENOTDIR, error::kFileNotFound},    {ELOOP, error::kFileNotFound},
      {EMFILE, error::kTooManyOpenFiles}, {ENFILE, error::kTooManyOpenFiles},
  };
  for (const auto& [error_number, expected] : cases) {
    EXPECT_EQ(dosfs::OpenErrorCode(error_number), expected) << error_number;
  }
}

}  // namespace
}  // namespace pc::testing
