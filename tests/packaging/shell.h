// Test support for the install and package tests: shell commands with their
// output, temporary directories, and the files a tree holds.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace packaging_test {

// What one command left behind.
struct ShellResult {
  int exit_code = -1;  // -1 when the shell did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `text` as one word of a POSIX shell command.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A temporary directory, removed with everything in it.
class TempDir : public testing_support::TempDir {
 public:
  TempDir() : testing_support::TempDir("zorivan-pkg-") {}
};

// Runs `script` with /bin/sh, standard input from /dev/null.
inline ShellResult Sh(const std::string& script) {
  TempDir scratch;
  const std::filesystem::path out = scratch.path() / "out";
  const std::filesystem::path err = scratch.path() / "err";
  const std::string command =
      "( " + script + " ) </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
  ShellResult result;
  const int status = std::system(command.c_str());
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

// The regular files and symbolic links under `root`, as paths relative to it.
inline std::set<std::string> FilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory() || entry.is_symlink()) {
      files.insert(std::filesystem::relative(entry.path(), root).string());
    }
  }
  return files;
}

}  // namespace packaging_test
