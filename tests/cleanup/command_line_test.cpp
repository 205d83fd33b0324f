// KORBLANE end to end: the command line, the start directory and the drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "cleanup/korblane_fixture.h"

namespace korblane::testing {
namespace {

namespace fs = std::filesystem;

// Every run that is not `--version` or `--help` starts its standard output with exactly this line,
// so tests compare it either as a whole-output prefix or with `rfind(..., 0)`.
constexpr const char* kBannerLine = "Korblane utility    --   Removes all traz.TRZ files\n";
// Printed right after the banner for a lone `?` argument. The bytes are compared exactly,
// including the leading blank line.
constexpr const char* kUsage =
    "\n"
    "Usage:    korblane [pathname]\n"
    " pathname  - directory to start searching through\n"
    "             the directory (and all subdirectories) are searched for\n"
    "             TRAZ.TRZ files and the files found are deleted\n";

// Each test starts from a tree whose root and WORK each hold a work file, of 11 and 22 bytes, so a
// full walk from the root recovers 33. WORK\SUB holds no work file.
class CommandLineTest : public KorblaneTest {
 protected:
  // A tree with a work file at its root and in WORK, seen as drive C:.
  void SetUp() override {
    MakeFile("traz.trz", 11);
    MakeFile("work/traz.trz", 22);
    MakeFile("work/sub/readme.txt", 1);
  }

  // PC_DRIVES "C=<tree>" maps drive C onto the host tree, so DOS paths such as C:\WORK resolve
  // inside `tree_`. PC_READAHEAD is left unset here.
  RunOutput RunAsDriveC(std::vector<std::string> arguments, const fs::path& working_directory) {
    RunSetup setup;
    setup.arguments = std::move(arguments);
    setup.working_directory = working_directory;
    setup.pc_drives = "C=" + tree_.string();
    return Run(setup);
  }
};

TEST_F(CommandLineTest, QuestionMark_ShowsUsageAndDeletesNothing) {
  const TreeListing before = ListTree(tree_);

  const RunOutput run = RunAsDriveC({"?"}, tree_);

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + kUsage);
  // An unchanged listing shows that the usage run deleted nothing.
  EXPECT_EQ(ListTree(tree_), before);
}

struct StartCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* working_directory;  // relative to the tree
  const char* expected_rows;      // removal rows and total after the banner
};

class StartDirectoryTest : public CommandLineTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartDirectoryTest, RunsFromTheRightDirectory) {
  const StartCase& c = GetParam();

  // An empty `working_directory` in a case gives the tree root itself, which the program sees as
  // C:\.
  const RunOutput run = RunAsDriveC(c.arguments, tree_ / c.working_directory);

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBannerLine) + c.expected_rows);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartDirectoryTest,
    ::testing::Values(
        StartCase{"NoArgumentAtRoot", {}, "", "Removing C:\\Traz.trz\nRemoving C:\\WORK\\Traz.trz\n33 Bytes recoverd\n"},
        StartCase{"NoArgumentInSubdirectory", {}, "work", "Removing C:\\WORK\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"EmptyArgumentIsNoArgument", {""}, "work", "Removing C:\\WORK\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"DriveAndPath", {"C:\\WORK"}, "", "Removing C:\\WORK\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"TrailingBackslashKept", {"C:\\WORK\\"}, "", "Removing C:\\WORK\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"SlashesBecomeBackslashes", {"/work/"}, "", "Removing \\work\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"RelativePath", {"work"}, "", "Removing work\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"FurtherArgumentsIgnored", {"C:\\WORK", "?", "C:\\"}, "", "Removing C:\\WORK\\Traz.trz\n22 Bytes recoverd\n"},
        StartCase{"SlashQuestionMarkIsAPath", {"/?"}, "", "0 Bytes recoverd\n"},
        StartCase{"DoubleQuestionMarkIsAPath", {"??"}, "", "0 Bytes recoverd\n"},
        StartCase{"InvalidDrive", {"Q:\\"}, "", "0 Bytes recoverd\n"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// A malformed PC_DRIVES or PC_READAHEAD must stop the run before any work: exit code 2, nothing on
// standard output, the variable's name on standard error, and the root work file still present.
TEST_F(CommandLineTest, MalformedVariable_NamedOnStandardErrorExitTwo) {
  const struct {
    const char* variable;
    std::optional<std::string> pc_drives;
    std::optional<std::string> pc_readahead;
  } cases[] = {
      {"PC_DRIVES", "not a drive map", std::nullopt},
      {"PC_READAHEAD", std::nullopt, "yes"},
  };
  for (const auto& c : cases) {
    RunSetup setup;
    // The argument is the host path of the tree, and `scratch_` is the working directory.
    setup.arguments = {tree_.string()};
    setup.working_directory = scratch_;
    setup.pc_drives = c.pc_drives;
    setup.pc_readahead = c.pc_readahead;

    const RunOutput run = Run(setup);

    EXPECT_EQ(run.exit_code, 2) << c.variable;
    EXPECT_EQ(run.out, "") << c.variable;
    EXPECT_NE(run.err.find(c.variable), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(tree_ / "traz.trz")) << c.variable;
  }
}

TEST_F(CommandLineTest, VersionAndHelp_OnlyAsTheExactFirstArgument) {
  const TreeListing before = ListTree(tree_);

  const RunOutput version = RunAsDriveC({"--version"}, tree_);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("korblane ") + PC_VERSION + "\n");

  const RunOutput help = RunAsDriveC({"--help", "work"}, tree_);
  EXPECT_EQ(help.exit_code, 0);
  // `rfind` with position 0 only matches at the start, so this is a prefix check on the help text.
  EXPECT_EQ(help.out.rfind("Usage: korblane [PATHNAME]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("korblane(1)"), std::string::npos) << help.out;
  EXPECT_EQ(ListTree(tree_), before);

  // Any other word is a directory, and only the first argument counts.
  MakeFile("--versions/traz.trz", 7);
  // `--versions` is not an exact option word, so it is taken as a start directory. The `--help`
  // that follows is ignored because only the first argument counts.
  const RunOutput directory = RunAsDriveC({"--versions", "--help"}, tree_);
  EXPECT_EQ(directory.exit_code, 0);
  EXPECT_EQ(directory.out.rfind(kBannerLine, 0), 0u) << directory.out;
  // Only the 7-byte file under `--versions` is counted, which shows the walk started there and not
  // at the tree root.
  EXPECT_NE(directory.out.find("7 Bytes recoverd"), std::string::npos) << directory.out;
  EXPECT_FALSE(fs::exists(tree_ / "--versions/traz.trz"));
  EXPECT_TRUE(fs::exists(tree_ / "traz.trz"));
}

}  // namespace
}  // namespace korblane::testing
