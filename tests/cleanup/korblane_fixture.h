// Test support for KORBLANE: a temporary tree to clean, and runs of the real
// executable on it with the output and exit code captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korblane::testing {

// What one run of the executable gave.
struct RunOutput {
  int exit_code = -1;   // the process's exit status; -1 if it did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
};

// How to start the executable.
struct RunSetup {
  std::vector<std::string> arguments;
  std::filesystem::path working_directory;  // empty: the test's own
  std::optional<std::string> pc_drives;     // PC_DRIVES, unset when empty
  std::optional<std::string> pc_readahead;  // PC_READAHEAD, unset when empty
};

// Runs KORBLANE_EXE with standard output and error sent to files in
// `scratch` (never inside the tree being cleaned).
RunOutput RunKorblaneExe(const RunSetup& setup, const std::filesystem::path& scratch);

// What a tree holds: relative path -> "d" (directory), "l:<target>" (link)
// or "f:<size>" (file).
using TreeListing = std::map<std::string, std::string>;

// A listing of everything under `root`, links not followed.
TreeListing ListTree(const std::filesystem::path& root);

// The DOS form of a host path, as KORBLANE receives it as an argument.
std::string DosForm(const std::filesystem::path& path);

// A temporary directory with a `tree` to clean and a `scratch` for outputs;
// removed with everything in it at the end of the test.
class KorblaneTest : public ::testing::Test {
 protected:
  KorblaneTest();

  // Writes a file of `size_bytes` bytes under the tree; returns its path.
  std::filesystem::path MakeFile(const std::string& relative, std::size_t size_bytes);
  // Makes a directory (and its parents) under the tree.
  std::filesystem::path MakeDirectory(const std::string& relative);
  // Makes a symbolic link under the tree pointing at `target` (as written).
  void MakeLink(const std::string& relative, const std::string& target);

  // Runs KORBLANE with the tree (as its DOS form) as the argument.
  RunOutput RunOnTree();
  // Runs KORBLANE as set up.
  RunOutput Run(const RunSetup& setup);

  testing_support::TempDir dir_{"korblane-"};
  const std::filesystem::path root_ = dir_.path();  // the temporary directory
  std::filesystem::path tree_;     // root_/tree
  std::filesystem::path scratch_;  // root_/scratch
};

}  // namespace korblane::testing
