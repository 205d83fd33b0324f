/*
 * Tests how Dos resolves DOS-style paths against host directories mapped as drives, using a
 * fixture with two temporary trees mapped to C: and D:. Cases cover changing directory, per-drive
 * current directories, host-path lookup, short aliases for long host names, and how drive maps are
 * parsed from text and from the PC_DRIVES environment variable. The expected values show the DOS
 * form of a current directory: upper case, backslash-separated, with no drive and no leading
 * backslash. Tests that move the host process's working directory restore it through ScopedCwd.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "temp_tree.h"

namespace pc::testing {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  // "My Long Directory" does not fit 8.3 names, so later cases expect it under the alias MYLONG~1.
  PathsTest() {
    c_.File("plots/deep/a.pic", "a");
    c_.Dir("My Long Directory/inner");
    c_.File("note.txt", "n");
    d_.File("x/d.pic", "d");
  }
  // CurrentDirectory takes drive number plus one, with 0 meaning the current drive; for example,
  // Cwd(kDriveD + 1) reads D:'s directory whatever drive is current.
  std::string Cwd(int drive = 0) const { return dos_.CurrentDirectory(drive).value; }

  TempDir c_;
  TempDir d_;
  // D:'s root is given with a trailing slash; HostPath for D: must still join as root + "/x/d.pic"
  // without a doubled separator.
  Dos dos_{Dos::DriveMap{{kDriveC, c_.root().string()}, {kDriveD, d_.root().string() + "/"}}};
};

TEST_F(PathsTest, ChangeDirectory_Table_FromTheRoot) {
  const std::pair<const char*, const char*> cases[] = {
      {"plots", "PLOTS"},
      {"PLOTS\\DEEP", "PLOTS\\DEEP"},
      {"plots/deep/", "PLOTS\\DEEP"},
      {"\\\\plots\\\\\\deep", "PLOTS\\DEEP"},
      {"/plots/./deep/..", "PLOTS"},
      {"C:\\plots", "PLOTS"},
      {"C:plots", "PLOTS"},
      {"\\", ""},
      {"my long directory\\inner", "MYLONG~1\\INNER"},
      {"MYLONG~1", "MYLONG~1"},
      {"C:", ""},
  };
  for (const auto& [path, expected] : cases) {
    // Each case starts again from C:'s root, so relative entries resolve from there and no earlier
    // case leaks into the next.
    ASSERT_EQ(dos_.ChangeDirectory("C:\\"), 0);
    EXPECT_EQ(dos_.ChangeDirectory(path), 0) << path;
    EXPECT_EQ(Cwd(), expected) << path;
  }
}

// Failures are checked from PLOTS, so ".." forms that would climb above the root, files,
// wildcards, unmapped drives and bad drive letters all leave PLOTS in place.
TEST_F(PathsTest, ChangeDirectory_Failures_GivePathNotFoundAndChangeNothing) {
  ASSERT_EQ(dos_.ChangeDirectory("plots"), 0);
  for (const char* path : {"", "missing", "..\\..", "\\..", "note.txt", "\\note.txt", "E:\\",
                           "E:", "p*", "deep\\a.pic", "1:\\"}) {
    EXPECT_EQ(dos_.ChangeDirectory(path), error::kPathNotFound) << path;
    EXPECT_EQ(Cwd(), "PLOTS") << path;
  }
}

TEST_F(PathsTest, RelativePaths_StartFromTheDrivesCurrentDirectory) {
  ASSERT_EQ(dos_.ChangeDirectory("plots"), 0);
  EXPECT_TRUE(dos_.Open("deep\\a.pic").ok());
  EXPECT_TRUE(dos_.Open("C:deep\\a.pic").ok());
  EXPECT_TRUE(dos_.Open("..\\note.txt").ok());
  EXPECT_EQ(Listing(dos_, "deep\\*.*", 0), std::vector<std::string>{"A.PIC"});
  ASSERT_EQ(dos_.ChangeDirectory(".."), 0);
  EXPECT_EQ(Cwd(), "");
}

TEST_F(PathsTest, EachDrive_KeepsItsOwnCurrentDirectory) {
  EXPECT_EQ(dos_.CurrentDrive(), kDriveC);
  ASSERT_EQ(dos_.ChangeDirectory("plots"), 0);
  ASSERT_EQ(dos_.ChangeDirectory("D:\\X"), 0);
  EXPECT_EQ(dos_.CurrentDrive(), kDriveC);  // a change of directory leaves the drive alone
  EXPECT_EQ(Cwd(), "PLOTS");
  EXPECT_EQ(Cwd(kDriveD + 1), "X");
  EXPECT_TRUE(dos_.Open("D:d.pic").ok());
  dos_.SetCurrentDrive(kDriveD);
  EXPECT_EQ(dos_.CurrentDrive(), kDriveD);
  EXPECT_EQ(Cwd(), "X");
  EXPECT_EQ(Cwd(kDriveC + 1), "PLOTS");
  EXPECT_TRUE(dos_.Open("d.pic").ok());
}

TEST_F(PathsTest, UnmappedDrives_AreInvalid) {
  dos_.SetCurrentDrive(4);
  // Drive indices are zero-based here; the out-of-range and unmapped values are ignored and C:
  // stays current.
  EXPECT_EQ(dos_.CurrentDrive(), kDriveC);
  dos_.SetCurrentDrive(-1);
  dos_.SetCurrentDrive(26);
  EXPECT_EQ(dos_.CurrentDrive(), kDriveC);
  // CurrentDirectory's argument is one-based, so 5 names an unmapped drive and 27 lies past the
  // last letter.
  EXPECT_EQ(dos_.CurrentDirectory(5).error, error::kInvalidDrive);
  EXPECT_EQ(dos_.CurrentDirectory(27).error, error::kInvalidDrive);
  EXPECT_EQ(dos_.CurrentDirectory(-1).error, error::kInvalidDrive);
  EXPECT_TRUE(dos_.DriveExists(kDriveC));
  EXPECT_TRUE(dos_.DriveExists(kDriveD));
  EXPECT_FALSE(dos_.DriveExists(0));
  EXPECT_FALSE(dos_.DriveExists(26));
}

TEST_F(PathsTest, HostPath_NamesTheHostFile) {
  const std::string c = c_.root().string();
  EXPECT_EQ(dos_.HostPath("\\PLOTS\\DEEP\\A.PIC"), c + "/plots/deep/a.pic");
  EXPECT_EQ(dos_.HostPath("C:\\mylong~1\\inner"), c + "/My Long Directory/inner");
  EXPECT_EQ(dos_.HostPath("C:\\"), c);
  EXPECT_EQ(dos_.HostPath("plots\\.."), c);
  EXPECT_EQ(dos_.HostPath("D:\\x\\d.pic"), d_.root().string() + "/x/d.pic");
  EXPECT_EQ(dos_.HostPath("missing"), std::nullopt);
  EXPECT_EQ(dos_.HostPath("*.txt"), std::nullopt);
  EXPECT_EQ(dos_.HostPath("E:\\"), std::nullopt);
  // From C:'s root, ".." has no parent, so it yields no host path rather than the root.
  EXPECT_EQ(dos_.HostPath(".."), std::nullopt);
  // Identify gives the same value for one directory reached by different spellings and none for a
  // missing path.
  EXPECT_EQ(dos_.Identify("plots\\deep\\..\\"), dos_.Identify("C:\\PLOTS"));
  EXPECT_NE(dos_.Identify("plots"), dos_.Identify("\\"));
  EXPECT_EQ(dos_.Identify("missing"), std::nullopt);
}

TEST_F(PathsTest, ZeroByte_EndsThePath) {
  using namespace std::string_view_literals;
  // The name stops at the first zero byte: text after it is ignored, and a leading zero leaves an
  // empty name that is not found.
  EXPECT_TRUE(dos_.Open("note.txt\0garbage"sv).ok());
  EXPECT_EQ(dos_.Open("\0note.txt"sv).error, error::kFileNotFound);
}

TEST_F(PathsTest, LinuxPathTyped_FindsLongHostNames) {
  // A long Linux path as it arrives through DosArguments.
  EXPECT_EQ(dos_.ChangeDirectory("\\My Long Directory\\inner"), 0);
  EXPECT_EQ(Cwd(), "MYLONG~1\\INNER");
  EXPECT_EQ(dos_.ChangeDirectory("\\my long DIRECTORY"), 0);
  EXPECT_EQ(Cwd(), "MYLONG~1");
}

// Moves the process into a directory for one test.
class ScopedCwd {
 public:
  // saved_ is initialised before the move, so the destructor returns the process to where it was
  // even if later assertions fail.
  explicit ScopedCwd(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

TEST_F(PathsTest, HostCurrentDirectory_IsEachDrivesStart) {
  // The host working directory lies inside C:'s tree, so C: starts in PLOTS\DEEP while D: starts
  // at its root.
  ScopedCwd inside(c_ / "plots/deep");
  Dos dos(Dos::DriveMap{{kDriveC, c_.root().string()}, {kDriveD, d_.root().string()}});
  EXPECT_EQ(dos.CurrentDrive(), kDriveC);
  EXPECT_EQ(dos.CurrentDirectory(0).value, "PLOTS\\DEEP");
  EXPECT_EQ(dos.CurrentDirectory(kDriveD + 1).value, "");
  EXPECT_TRUE(dos.Open("a.pic").ok());

  Dos by_default;  // C: is the host root
  // A relative name resolves from the host working directory, here plots/deep under C:'s tree.
  EXPECT_EQ(by_default.HostPath("a.pic"), (c_ / "plots/deep/a.pic").string());
}

TEST_F(PathsTest, HostCurrentDirectoryOutsideC_MakesItsDriveCurrent) {
  ScopedCwd inside(d_ / "x");
  Dos dos(Dos::DriveMap{{kDriveC, c_.root().string()}, {kDriveD, d_.root().string()}});
  // The host working directory lies under D:'s root, so D: becomes the current drive.
  EXPECT_EQ(dos.CurrentDrive(), kDriveD);
  EXPECT_EQ(dos.CurrentDirectory(0).value, "X");
  EXPECT_EQ(dos.CurrentDirectory(kDriveC + 1).value, "");
}

TEST(ParseDrives, GoodValues_MapLetters) {
  TempDir d;
  std::string error;
  // Drive letters are case-insensitive and entries are separated by commas.
  const auto drives = Dos::ParseDrives("C=/, d=" + d.root().string() + "/", error);
  ASSERT_TRUE(drives) << error;
  EXPECT_EQ(drives->at(kDriveC), "/");
  // Both sides are normalised so a trailing slash kept or dropped by ParseDrives does not matter.
  EXPECT_EQ(std::filesystem::path(drives->at(kDriveD)).lexically_normal(),
            std::filesystem::path(d.root().string() + "/").lexically_normal());
  EXPECT_EQ(drives->size(), 2u);
  const auto none = Dos::ParseDrives("", error);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ParseDrives, BadValues_AreRefusedNamingTheVariable) {
  TempDir d;
  d.File("file");
  const std::string dir = d.root().string();
  // Each entry must be one letter, "=", and an existing directory; empty entries, duplicate
  // letters, other separators, missing paths and files are refused.
  for (const std::string& text : std::vector<std::string>{"C", "C:/", "C=", "=/", "1=/", "CC=/", "C=/,", ",C=/", "C=/,C=/", "C=/;D=/",
        "D=" + dir + "/missing", "D=" + dir + "/file"}) {
    std::string error;
    EXPECT_FALSE(Dos::ParseDrives(text, error)) << text;
    EXPECT_NE(error.find("PC_DRIVES"), std::string::npos) << text << ": " << error;
  }
}

TEST(ParseDrives, Environment_IsRead) {
  TempDir d;
  setenv("PC_DRIVES", ("E=" + d.root().string()).c_str(), 1);
  std::string error;
  const auto drives = Dos::DrivesFromEnvironment(error);
  setenv("PC_DRIVES", "E", 1);
  const auto bad = Dos::DrivesFromEnvironment(error);
  // The variable is removed before any ASSERT can return early, so no later test sees it.
  unsetenv("PC_DRIVES");
  ASSERT_TRUE(drives);
  // E is stored under key 4, counting drive letters from zero.
  EXPECT_EQ(drives->count(4), 1u);
  EXPECT_FALSE(bad);
  EXPECT_TRUE(Dos::DrivesFromEnvironment(error));
}

}  // namespace
}  // namespace pc::testing
